/*
 * Builds the control at a row's right end. When hasButton matches, this is a 40-pixel auto-raise
 * tool button with the build icon. Otherwise it is an empty widget fixed at 0 x 0, so the row's
 * text can use the full width.
 */
#include "file_item_suffix.h"

#include "file_entity_extension.h"
#include "item_head.h"
#include "vo_icon_button.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace tolvane::filemanager {

FileItemSuffix::FileItemSuffix(const FileEntity& entity, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!hasButton(entity)) {
        setFixedSize(0, 0);
        return;
    }
    // Reserved for tools on packages and sources; pressing it does nothing yet.
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setIcon(QIcon(libraryPicture(QStringLiteral("assets/icon/build.svg"), 24, devicePixelRatioF())));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    layout->addWidget(button, 0, Qt::AlignRight);
}

bool FileItemSuffix::hasButton(const FileEntity& entity)
{
    const QString name = EntityExt::name(entity);
    // Both suffix tests are case-sensitive: "app_src" matches only when it is a directory, while
    // any entry ending in "apk", directory or not, matches.
    return (entity.isDirectory() && name.endsWith(QStringLiteral("_src"))) || name.endsWith(QStringLiteral("apk"));
}

} // namespace tolvane::filemanager
