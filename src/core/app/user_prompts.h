#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tolvane {

// The decisions the core cannot take alone. Each front end answers them its own way
// (dialogs, the terminal's arguments, a phone's fixed folder); tests answer at once.
// Answers may come later, from the event loop; an empty answer means the person
// declined, and nothing happens then.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    // The folder a download is saved into.
    virtual void chooseDownloadFolder(std::function<void(std::optional<QString>)> answer) = 0;
    // Files to share.
    virtual void chooseFiles(std::function<void(QStringList)> answer) = 0;
    // A folder to share.
    virtual void chooseFolder(std::function<void(std::optional<QString>)> answer) = 0;
    // A yes-or-no question, such as closing a window while downloads run.
    virtual void confirm(const QString& question, std::function<void(bool)> answer) = 0;
    // Where to save a copy of a file called `name`; front ends without a chooser decline.
    virtual void chooseSaveFile(const QString& name, std::function<void(std::optional<QString>)> answer)
    {
        Q_UNUSED(name);
        answer(std::nullopt);
    }
};

// A phone saves every download into one fixed folder and picks files through the
// program's own pages; this answers the download folder and declines the rest.
class FixedFolderPrompts : public UserPrompts {
public:
    explicit FixedFolderPrompts(QString folder);

    void chooseDownloadFolder(std::function<void(std::optional<QString>)> answer) override;
    void chooseFiles(std::function<void(QStringList)> answer) override { answer({}); }
    void chooseFolder(std::function<void(std::optional<QString>)> answer) override { answer(std::nullopt); }
    void confirm(const QString&, std::function<void(bool)> answer) override { answer(true); }
    // A copy goes into the download folder under its own name.
    void chooseSaveFile(const QString& name, std::function<void(std::optional<QString>)> answer) override;

    // "/sdcard/Tolvane", the phones' download folder.
    static QString phoneDownloadFolder();

private:
    QString folder_;
};

} // namespace tolvane
