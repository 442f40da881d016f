/*
 * Puts QFileDialog and ConfirmDialog behind the UserPrompts callbacks. newDialog creates each
 * dialog as a window-modal, self-deleting child of the context's window, opened without blocking.
 * A callback runs only when a selection arrives, so a cancelled dialog never calls it. Folder and
 * save choices store their folder in a function-local static shared by every instance in the
 * process, and the next folder or save chooser starts there.
 */
#include "desktop_prompts.h"

#include "pages/dialog/confirm_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace tolvane::gui {
namespace {

QString& remembered()
{
    // A function-local static: one value per process, created on first use.
    static QString folder;
    return folder;
}

// Where a chooser opens: the last folder chosen in this run, else the downloads folder.
QString startFolder()
{
    return remembered().isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : remembered();
}

} // namespace

DesktopPrompts::DesktopPrompts(QWidget* context)
    : context_(context)
{
}

QString DesktopPrompts::lastFolder()
{
    return remembered();
}

void DesktopPrompts::setLastFolder(const QString& folder)
{
    remembered() = folder;
}

QFileDialog* DesktopPrompts::newDialog(const QString& title)
{
    // Once the context widget is gone, the dialog has no parent window.
    auto* dialog = new QFileDialog(context_ ? context_->window() : nullptr, title);
    // Deleted on close however it ends, taking with it the connections made with the dialog as
    // their context.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

void DesktopPrompts::chooseFiles(std::function<void(QStringList)> answer)
{
    QFileDialog* dialog = newDialog(QCoreApplication::translate("DesktopPrompts", "选择文件"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // One group, and it allows every file.
    dialog->setNameFilter(QCoreApplication::translate("DesktopPrompts", "images (*)"));
    // This chooser reads the remembered folder but never sets it; with none stored it opens at the
    // dialog's default, not at the downloads folder.
    if (!lastFolder().isEmpty())
        dialog->setDirectory(lastFolder());
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [answer](const QStringList& files) { answer(files); });
    dialog->open();
}

void DesktopPrompts::chooseFolder(std::function<void(std::optional<QString>)> answer)
{
    chooseDirectory(QCoreApplication::translate("DesktopPrompts", "选择"), std::move(answer));
}

void DesktopPrompts::chooseDownloadFolder(std::function<void(std::optional<QString>)> answer)
{
    chooseDirectory(QCoreApplication::translate("DesktopPrompts", "Choose"), std::move(answer));
}

void DesktopPrompts::chooseDirectory(const QString& acceptText, std::function<void(std::optional<QString>)> answer)
{
    QFileDialog* dialog = newDialog(QCoreApplication::translate("DesktopPrompts", "选择文件夹"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, acceptText);
    dialog->setDirectory(startFolder());
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& folder) {
        // An empty selection is ignored and leaves the remembered folder unchanged.
        if (folder.isEmpty())
            return;
        setLastFolder(folder);
        answer(folder);
    });
    dialog->open();
}

void DesktopPrompts::chooseSaveFile(const QString& name, std::function<void(std::optional<QString>)> answer)
{
    QFileDialog* dialog = newDialog(QCoreApplication::translate("DesktopPrompts", "另存为"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // An existing file is never replaced: saving refuses it with its own message.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setDirectory(startFolder());
    dialog->selectFile(name);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer](const QString& path) {
        if (path.isEmpty())
            return;
        // The folder of the chosen file is remembered, so the next chooser opens beside it.
        setLastFolder(QFileInfo(path).absolutePath());
        answer(path);
    });
    dialog->open();
}

void DesktopPrompts::confirm(const QString& question, std::function<void(bool)> answer)
{
    // With no window to show the question in, it counts as refused, and the answer comes at once.
    if (!context_) {
        answer(false);
        return;
    }
    (new ConfirmDialog(question, QCoreApplication::translate("DesktopPrompts", "确定"), std::move(answer), context_))
        ->open(context_);
}

} // namespace tolvane::gui
