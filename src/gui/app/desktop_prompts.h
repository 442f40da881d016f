#pragma once

#include "app/user_prompts.h"

#include <QPointer>
#include <QWidget>

class QFileDialog;

namespace tolvane::gui {

// The decisions of a sharing window on desktop systems: the system's file and folder
// dialogs, and questions as dialogs inside the window. Folder choosers open where the
// last folder was chosen in this run.
class DesktopPrompts final : public UserPrompts {
public:
    explicit DesktopPrompts(QWidget* context);

    void chooseDownloadFolder(std::function<void(std::optional<QString>)> answer) override;
    void chooseFiles(std::function<void(QStringList)> answer) override;
    void chooseFolder(std::function<void(std::optional<QString>)> answer) override;
    void confirm(const QString& question, std::function<void(bool)> answer) override;
    void chooseSaveFile(const QString& name, std::function<void(std::optional<QString>)> answer) override;

    // Where the next folder chooser starts.
    static QString lastFolder();
    static void setLastFolder(const QString& folder);

private:
    void chooseDirectory(const QString& acceptText, std::function<void(std::optional<QString>)> answer);
    QFileDialog* newDialog(const QString& title);

    QPointer<QWidget> context_;
};

} // namespace tolvane::gui
