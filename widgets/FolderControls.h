#pragma once
// The chain of file controls: a drive box (the mounted volumes) drives a directory list, which drives a file
// list. Opening a folder makes it the process's current directory, which bare file names are resolved against.

#include <QComboBox>
#include <QListWidget>

namespace widgets {

class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);
    // The root of the mounted volume shown.
    QString drive() const;
    void setDriveOf(const QString& path);

signals:
    void driveChanged(const QString& root);
};

class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);
    QString directory() const { return directory_; }
    // Shows the folder, its ancestors above it and its subfolders below, and makes it the current directory.
    void setDirectory(const QString& path);

signals:
    void directoryChanged(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openItem(QListWidgetItem* item);
    QString directory_;
};

class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    // One pattern or several separated by ";" ("*.xls;*.xlsx").
    void setMask(const QString& mask);
    QString mask() const { return mask_; }
    QString directory() const { return directory_; }
    // Refills with the bare names of the folder's files that match the mask, sorted without regard to case.
    void setDirectory(const QString& path);
    QStringList fileNames() const;

signals:
    // Raised after every refill and whenever a different entry is selected.
    void changed();

private:
    QString mask_ = QStringLiteral("*.*");
    QString directory_;
};

// Connects drive box → directory list → file list, all starting at the current directory.
void chainFolderControls(DriveComboBox* drives, DirectoryListBox* directories, FileListBox* files);

} // namespace widgets
