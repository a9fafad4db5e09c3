#pragma once
// A record navigator: ten flat buttons that move through a dataset and change its rows.
// First, prior, next and last repeat while held: 500 ms after the press, then every 100 ms. The buttons take
// no focus, so Tab passes the navigator by.

#include <QWidget>
#include <array>

class QToolButton;

namespace dataset {
class Dataset;
}

namespace widgets {

enum class NavigatorButton { nbsFirst, nbsPrior, nbsNext, nbsLast, nbsInsert, nbsDelete, nbsEdit, nbsPost,
                             nbsCancel, nbsRefresh };

class RecordNavigator : public QWidget {
    Q_OBJECT
public:
    // Buttons are named buttonPrefix + number, numbered from firstButtonNumber.
    RecordNavigator(const QString& buttonPrefix, int firstButtonNumber, QWidget* parent = nullptr);

    void setDataset(dataset::Dataset* dataset);
    dataset::Dataset* dataset() const { return dataset_; }

    QToolButton* button(NavigatorButton which) const { return buttons_[static_cast<size_t>(which)]; }
    static QString hint(NavigatorButton which);

    // What a click does; errors leave through the application's exception handling.
    void act(NavigatorButton which);

private:
    void updateButtons();

    std::array<QToolButton*, 10> buttons_{};
    dataset::Dataset* dataset_ = nullptr;
    QMetaObject::Connection connections_[8];
};

} // namespace widgets
