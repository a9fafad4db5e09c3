/*
 * Keeps a drive box, a folder list and a file list on the same folder. The folder list is the hub:
 * a chosen drive or an opened entry reaches its setDirectory(), which changes the process's
 * current directory, rebuilds the list and emits directoryChanged. That signal refills the files
 * and moves the drive box, and since moving the box from code emits no driveChanged, the round
 * trip ends there.
 */
#include "widgets/FolderControls.h"

#include <QDir>
#include <QKeyEvent>
#include <QStorageInfo>
#include <algorithm>

namespace widgets {
namespace {

constexpr int kPathRole = Qt::UserRole;

} // namespace

DriveComboBox::DriveComboBox(QWidget* parent)
    : QComboBox(parent) {
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady())
            roots << volume.rootPath();
    }
    roots.removeDuplicates();
    std::sort(roots.begin(), roots.end());
    addItems(roots);
    setDriveOf(QDir::currentPath());
    // activated comes from the user's choice only, and also when the drive already shown is chosen
    // again, which leads back to its root.
    connect(this, &QComboBox::activated, this, [this] { emit driveChanged(drive()); });
}

QString DriveComboBox::drive() const {
    return currentText();
}

void DriveComboBox::setDriveOf(const QString& path) {
    const QString root = QStorageInfo(path).rootPath();
    const int index = findText(root);
    if (index >= 0)
        setCurrentIndex(index);
}

DirectoryListBox::DirectoryListBox(QWidget* parent)
    : QListWidget(parent) {
    connect(this, &QListWidget::itemDoubleClicked, this, &DirectoryListBox::openItem);
}

void DirectoryListBox::setDirectory(const QString& path) {
    const QDir dir(path);
    if (!dir.exists())
        throw std::runtime_error(QStringLiteral("The folder \u201C%1\u201D does not exist.").arg(path).toStdString());
    const QString canonical = dir.canonicalPath();
    // Both checks throw before directory_ and the list are touched, so a folder that cannot be
    // opened leaves the previous one shown.
    if (!QDir::setCurrent(canonical))
        throw std::runtime_error(QStringLiteral("Cannot open the folder \u201C%1\u201D.").arg(canonical).toStdString());
    directory_ = canonical;

    clear();
    QStringList chain;
    // Climbs to the root, where cdUp() fails: /usr/lib gives /, /usr and /usr/lib, shown at
    // indents 0, 2 and 4, its subfolders at 6.
    for (QDir up(canonical);; ) {
        chain.prepend(up.absolutePath());
        if (!up.cdUp())
            break;
    }
    int depth = 0;
    for (const QString& folder : chain) {
        const QString name = depth == 0 ? folder : QDir(folder).dirName();
        auto* item = new QListWidgetItem(QString(depth * 2, u' ') + name, this);
        item->setData(kPathRole, folder);
        ++depth;
    }
    // Done before the subfolders are added, while the last row is still the opened folder.
    setCurrentRow(count() - 1);
    QStringList children = QDir(canonical).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& child : children) {
        auto* item = new QListWidgetItem(QString(depth * 2, u' ') + child, this);
        item->setData(kPathRole, QDir(canonical).filePath(child));
    }
    emit directoryChanged(directory_);
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        openItem(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirectoryListBox::openItem(QListWidgetItem* item) {
    // setDirectory() clears the list and so deletes this item: the path is copied out first.
    setDirectory(item->data(kPathRole).toString());
}

FileListBox::FileListBox(QWidget* parent)
    : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            emit changed();
    });
}

void FileListBox::setMask(const QString& mask) {
    mask_ = mask;
    if (!directory_.isEmpty())
        setDirectory(directory_);
}

void FileListBox::setDirectory(const QString& path) {
    directory_ = path;
    QStringList names = QDir(path).entryList(mask_.split(u';', Qt::SkipEmptyParts), QDir::Files | QDir::Hidden | QDir::System);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        // Names differing only in case get a fixed order: A.txt before a.txt.
        return order != 0 ? order < 0 : a < b;
    });
    {
        const QSignalBlocker quiet(this); // a refill is one change, not one per entry
        clear();
        addItems(names);
    }
    // Emitted outside the block above, which would have swallowed it.
    emit changed();
}

QStringList FileListBox::fileNames() const {
    QStringList names;
    for (int i = 0; i < count(); ++i)
        names << item(i)->text();
    return names;
}

void chainFolderControls(DriveComboBox* drives, DirectoryListBox* directories, FileListBox* files) {
    QObject::connect(drives, &DriveComboBox::driveChanged, directories, &DirectoryListBox::setDirectory);
    QObject::connect(directories, &DirectoryListBox::directoryChanged, files, &FileListBox::setDirectory);
    QObject::connect(directories, &DirectoryListBox::directoryChanged, drives, &DriveComboBox::setDriveOf);
    // Comes after the connections, so that this first call also fills the file list and sets the
    // drive.
    directories->setDirectory(QDir::currentPath());
}

} // namespace widgets
