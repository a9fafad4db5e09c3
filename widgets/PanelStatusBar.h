#pragma once
// A status bar of named, fixed-width panels; a time panel shows the time of day and is checked once a second.
// A text wider than its panel shows on one line, cut with "…" at the end; the panel's tooltip holds it whole,
// and a double click shows it whole in a box from which it can be copied (Dialogs::wholeText).

#include <QString>
#include <QWidget>
#include <vector>

class QProgressBar;
class QTimer;

namespace widgets {

class PanelStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit PanelStatusBar(QWidget* parent = nullptr);

    // Returns the new panel's index.
    int addPanel(const QString& name, int width, const QString& text = {});
    int addTimePanel(const QString& name, int width);

    int panelCount() const { return static_cast<int>(panels_.size()); }
    QString panelName(int index) const;
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);
    // `text` in the panel; `whole`, a fuller form of it (file names with their folders), in the tooltip and
    // the box.
    void setPanelText(int index, const QString& text, const QString& whole);
    // What the panel draws: its text on one line, cut to the panel's width.
    QString panelShownText(int index) const;
    QString panelToolTip(int index) const;

    // A progress bar after the panels, for long work; hidden until shown.
    void showProgress(int minimum, int maximum);
    void setProgress(int value);
    void hideProgress();
    int progress() const;
    bool progressVisible() const;

    // The text a time panel shows now: the time of day in the user's short format.
    static QString timeText();

private:
    class PanelLabel;
    struct Panel {
        QString name;
        PanelLabel* label;
        bool showsTime;
    };
    PanelLabel* makeLabel(int width, const QString& text);
    void refreshTimePanels();

    std::vector<Panel> panels_;
    QTimer* clock_;
    QProgressBar* progress_;
};

} // namespace widgets
