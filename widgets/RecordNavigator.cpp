/*
 * Ties ten buttons to a dataset in both directions. A click goes through act(), which calls the
 * matching dataset method; the dataset's signals come back to updateButtons(), which enables or
 * disables the buttons according to its state. setDataset() moves these connections from one
 * dataset to the next, and without a dataset, or with a closed one, the buttons are disabled. The
 * enumerator's value is the button's place in the row and its index in buttons_, so the order of
 * NavigatorButton fixes the layout.
 */
#include "widgets/RecordNavigator.h"

#include "dataset/Dataset.h"
#include "widgets/Dialogs.h"

#include <QToolButton>

namespace widgets {
namespace {

constexpr int kButtonSize = 25;

const char16_t* glyph(NavigatorButton which) {
    switch (which) {
    case NavigatorButton::nbsFirst: return u"|\u25C0";
    case NavigatorButton::nbsPrior: return u"\u25C0";
    case NavigatorButton::nbsNext: return u"\u25B6";
    case NavigatorButton::nbsLast: return u"\u25B6|";
    case NavigatorButton::nbsInsert: return u"+";
    case NavigatorButton::nbsDelete: return u"\u2212";
    case NavigatorButton::nbsEdit: return u"\u25B2";
    case NavigatorButton::nbsPost: return u"\u2713";
    case NavigatorButton::nbsCancel: return u"\u2717";
    case NavigatorButton::nbsRefresh: return u"\u21BB";
    }
    return u"";
}

// Only the moves repeat, so holding a button down cannot insert or delete row after row.
bool repeats(NavigatorButton which) {
    return which == NavigatorButton::nbsFirst || which == NavigatorButton::nbsPrior ||
           which == NavigatorButton::nbsNext || which == NavigatorButton::nbsLast;
}

} // namespace

QString RecordNavigator::hint(NavigatorButton which) {
    switch (which) {
    case NavigatorButton::nbsFirst: return QStringLiteral("Move to first record");
    case NavigatorButton::nbsPrior: return QStringLiteral("Move to prior record");
    case NavigatorButton::nbsNext: return QStringLiteral("Move to next record");
    case NavigatorButton::nbsLast: return QStringLiteral("Move to last record");
    case NavigatorButton::nbsInsert: return QStringLiteral("Insert new record");
    case NavigatorButton::nbsDelete: return QStringLiteral("Delete current record");
    case NavigatorButton::nbsEdit: return QStringLiteral("Edit current record");
    case NavigatorButton::nbsPost: return QStringLiteral("Post changes of current record");
    case NavigatorButton::nbsCancel: return QStringLiteral("Cancel changes made to current record");
    case NavigatorButton::nbsRefresh: return QStringLiteral("Refresh the contents of the dataset");
    }
    return {};
}

RecordNavigator::RecordNavigator(const QString& buttonPrefix, int firstButtonNumber, QWidget* parent)
    : QWidget(parent) {
    // buttons_ has as many slots as NavigatorButton has values; a new enumerator needs a larger
    // array and a wider minimum size below.
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const auto which = static_cast<NavigatorButton>(i);
        auto* button = new QToolButton(this);
        // With firstButtonNumber 11 the third button, i = 2, is named prefix + 13 and sits at x =
        // 50.
        button->setObjectName(buttonPrefix + QString::number(firstButtonNumber + static_cast<int>(i)));
        button->setGeometry(static_cast<int>(i) * kButtonSize, 0, kButtonSize, kButtonSize);
        button->setAutoRaise(true); // drawn flat
        button->setFocusPolicy(
            Qt::NoFocus); // a navigator is no tab stop, and a click leaves focus where it was
        button->setText(QString::fromUtf16(glyph(which)));
        button->setToolTip(hint(which));
        if (repeats(which)) {
            button->setAutoRepeat(true);
            button->setAutoRepeatDelay(500);
            button->setAutoRepeatInterval(100);
        }
        connect(button, &QToolButton::clicked, this, [this, which] { act(which); });
        buttons_[i] = button;
    }
    setMinimumSize(kButtonSize * 10, kButtonSize);
    // Needs the whole of buttons_ filled, since it calls setEnabled on each.
    updateButtons();
}

void RecordNavigator::setDataset(dataset::Dataset* target) {
    // The old dataset may live on, and its signals would otherwise still reach this widget; this
    // also keeps a repeated call with the same dataset from connecting twice.
    for (auto& c : connections_)
        disconnect(c);
    dataset_ = target;
    if (dataset_) {
        const auto update = [this] { updateButtons(); };
        connections_[0] = connect(dataset_, &dataset::Dataset::opened, this, update);
        connections_[1] = connect(dataset_, &dataset::Dataset::closed, this, update);
        connections_[2] = connect(dataset_, &dataset::Dataset::stateChanged, this, update);
        connections_[3] = connect(dataset_, &dataset::Dataset::currentChanged, this, update);
        connections_[4] = connect(dataset_, &dataset::Dataset::rowsReset, this, update);
        connections_[5] = connect(dataset_, &dataset::Dataset::rowInserted, this, update);
        connections_[6] = connect(dataset_, &dataset::Dataset::rowRemoved, this, update);
        // By the time destroyed is emitted the Dataset part is gone, so the pointer is cleared
        // before updateButtons() could use it.
        connections_[7] = connect(dataset_, &QObject::destroyed, this, [this] {
            dataset_ = nullptr;
            updateButtons();
        });
    }
    updateButtons();
}

void RecordNavigator::act(NavigatorButton which) {
    // act() can be called without a click, so it does not rely on the buttons being disabled.
    if (!dataset_ || !dataset_->isOpen())
        return;
    dataset::Dataset& rows = *dataset_;
    switch (which) {
    case NavigatorButton::nbsFirst: rows.first(); break;
    case NavigatorButton::nbsPrior: rows.prior(); break;
    case NavigatorButton::nbsNext: rows.next(); break;
    case NavigatorButton::nbsLast: rows.last(); break;
    case NavigatorButton::nbsInsert: rows.insert(); break;
    case NavigatorButton::nbsDelete:
        // Only deletion asks first; Cancel leaves the row alone.
        if (Dialogs::current().okCancel(QStringLiteral("Delete record?")))
            rows.deleteRecord();
        break;
    case NavigatorButton::nbsEdit: rows.edit(); break;
    case NavigatorButton::nbsPost: rows.post(); break;
    case NavigatorButton::nbsCancel: rows.cancel(); break;
    case NavigatorButton::nbsRefresh: rows.refresh(); break;
    }
    // Not reached when a dataset method throws; the buttons then change only through the dataset's
    // signals.
    updateButtons();
}

void RecordNavigator::updateButtons() {
    const bool open = dataset_ && dataset_->isOpen() && isEnabled();
    const bool modifiable = open && dataset_->canModify();
    const auto state = open ? dataset_->state() : dataset::DatasetState::Inactive;
    const bool editing = state == dataset::DatasetState::Edit || state == dataset::DatasetState::Insert;
    // !open comes first so that a null dataset_ is not followed. The record number counts besides
    // bof() and eof(): on record 1 of 3 First and Prior are off even if bof() is false, and on 3
    // of 3 Next and Last are off.
    const bool atStart = !open || dataset_->bof() || dataset_->recNo() <= 1;
    const bool atEnd = !open || dataset_->eof() || dataset_->recNo() >= dataset_->recordCount();

    auto set = [this](NavigatorButton b, bool on) { button(b)->setEnabled(on); };
    set(NavigatorButton::nbsFirst, open && !atStart);
    set(NavigatorButton::nbsPrior, open && !atStart);
    set(NavigatorButton::nbsNext, open && !atEnd);
    set(NavigatorButton::nbsLast, open && !atEnd);
    set(NavigatorButton::nbsInsert, modifiable);
    set(NavigatorButton::nbsDelete, modifiable && !dataset_->isEmpty());
    set(NavigatorButton::nbsEdit, modifiable && !editing);
    set(NavigatorButton::nbsPost, modifiable && editing);
    set(NavigatorButton::nbsCancel, modifiable && editing);
    set(NavigatorButton::nbsRefresh, modifiable);
}

} // namespace widgets
