/*
 * Builds a row of sunken, fixed-width text panels with a progress bar after them, and keeps the
 * time panels current from one timer. Adding a panel puts a label into the layout and records it
 * in panels_; its position there is the index the other calls take. A label holds two texts: the
 * one it draws, cut to its width, and the whole one behind the tooltip and the double-click box.
 * The clock starts with the first time panel, and its tick touches just the panels flagged
 * showsTime.
 */
#include "widgets/PanelStatusBar.h"

#include "widgets/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QTime>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace widgets {

// A panel's label: draws its text on one line, cut with "…" to its width, and shows the whole on demand.
class PanelStatusBar::PanelLabel : public QLabel {
public:
    PanelLabel(const QString& text, QWidget* parent)
        : QLabel(text, parent) {}

    void setTexts(const QString& text, const QString& whole) {
        whole_ = whole;
        setText(text);
        // A blank whole text clears the tooltip; the double click tests the same condition, so the
        // tooltip and the box are offered or withheld together.
        setToolTip(whole.trimmed().isEmpty() ? QString() : whole);
    }

    QString shownText() const {
        // The margin is taken off both sides, as in the rectangle paintEvent draws into, so the
        // cut text fits there exactly.
        return fontMetrics().elidedText(oneLine(text()), Qt::ElideRight, contentsRect().width() - 2 * margin());
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event); // the sunken frame; the text is drawn here, not by QLabel
        QPainter painter(this);
        painter.drawText(contentsRect().adjusted(margin(), 0, -margin(), 0), alignment(), shownText());
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        if (!whole_.trimmed().isEmpty())
            Dialogs::current().wholeText(whole_);
    }

private:
    // A message of several lines (a database's) is read as one: its lines and tabs become single spaces.
    static QString oneLine(const QString& text) { return text.simplified(); }

    QString whole_;
};

PanelStatusBar::PanelStatusBar(QWidget* parent)
    : QWidget(parent)
    , clock_(new QTimer(this))
    , progress_(new QProgressBar(this)) {
    setFixedHeight(28);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setFixedWidth(200);
    progress_->hide();
    layout->addWidget(progress_);
    layout->addStretch(1);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &PanelStatusBar::refreshTimePanels);
}

PanelStatusBar::PanelLabel* PanelStatusBar::makeLabel(int width, const QString& text) {
    auto* label = new PanelLabel(text, this);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // With n labels the layout holds n + 2 items, so the new label goes to index n: 0 for the
    // first, 1 for the second. The constructor must have added the bar and the stretch before.
    layout->insertWidget(layout->count() - 2, label); // before the progress bar and the stretch
    return label;
}

int PanelStatusBar::addPanel(const QString& name, int width, const QString& text) {
    auto* label = makeLabel(width, text);
    // makeLabel gave the label its drawn text only; this adds the tooltip and the text for the
    // box.
    label->setTexts(text, text);
    label->setObjectName(name);
    panels_.push_back({name, label, false});
    return panelCount() - 1;
}

int PanelStatusBar::addTimePanel(const QString& name, int width) {
    // Wide enough for the time in this desktop's font, whatever the design width.
    const int fits = fontMetrics().horizontalAdvance(timeText()) + 12;
    auto* label = makeLabel(std::max(width, fits), timeText());
    label->setObjectName(name);
    panels_.push_back({name, label, true});
    // Starting a running timer just begins its second anew, so several time panels share the one
    // clock.
    clock_->start();
    return panelCount() - 1;
}

QString PanelStatusBar::panelName(int index) const {
    // A bad index throws std::out_of_range; a negative one does too, since -1 becomes a huge
    // size_t.
    return panels_.at(static_cast<size_t>(index)).name;
}

QString PanelStatusBar::panelText(int index) const {
    return panels_.at(static_cast<size_t>(index)).label->text();
}

void PanelStatusBar::setPanelText(int index, const QString& text) {
    setPanelText(index, text, text);
}

void PanelStatusBar::setPanelText(int index, const QString& text, const QString& whole) {
    panels_.at(static_cast<size_t>(index)).label->setTexts(text, whole);
}

QString PanelStatusBar::panelShownText(int index) const {
    return panels_.at(static_cast<size_t>(index)).label->shownText();
}

QString PanelStatusBar::panelToolTip(int index) const {
    return panels_.at(static_cast<size_t>(index)).label->toolTip();
}

void PanelStatusBar::showProgress(int minimum, int maximum) {
    // The range goes first: QProgressBar ignores a value outside its current range.
    progress_->setRange(minimum, maximum);
    progress_->setValue(minimum);
    progress_->show();
}

void PanelStatusBar::setProgress(int value) {
    progress_->setValue(value);
}

void PanelStatusBar::hideProgress() {
    progress_->hide();
}

int PanelStatusBar::progress() const {
    return progress_->value();
}

bool PanelStatusBar::progressVisible() const {
    // This is also false while the window around the bar is not shown.
    return progress_->isVisible();
}

QString PanelStatusBar::timeText() {
    return QLocale().toString(QTime::currentTime(), QLocale::ShortFormat);
}

void PanelStatusBar::refreshTimePanels() {
    const QString now = timeText();
    for (const auto& panel : panels_) {
        if (panel.showsTime && panel.label->text() != now)
            panel.label->setText(now); // the time says all there is: no tooltip, no box
    }
}

} // namespace widgets
