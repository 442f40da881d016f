#pragma once

#include "controller/message_list_model.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVector>

namespace tolvane {
class ChatController;
}

namespace tolvane::gui {

class ImagePreviews;
struct ThemeData;

// Draws every entry of a sharing window (texts, tips, QR codes, files, folders) straight
// from the list model's rows, and answers clicks on their buttons by hit-testing: no
// widget per row, so a history of any length opens at once. Row heights are cached per
// row and dropped when the row changes or the list's width does.
class MessageItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MessageItemDelegate)

public:
    // What lies under a point of an item.
    enum class Part { None, Bubble, Text, Preview, VideoRow, Copy, Download, Open, ShowInFolder, SaveAs };
    Q_ENUM(Part)

    // Where everything of one item stands, in the view's coordinates.
    struct Layout {
        MessageListModel::Kind kind = MessageListModel::Kind::Text;
        MessageListModel::Side side = MessageListModel::Side::Received;
        QRect item;
        QRect bubble;
        QRect text;    // a text's or tip's lines
        QRect preview; // an image preview or a QR code
        QRect row;     // a file's, video's or folder's icon and name
        QRect icon;
        QRect name;
        QRect bar; // download progress
        QRect speed;
        QRect size;
        QRect open;
        QRect showInFolder;
        QRect origin; // a browser's upload: who sent it
        QRect saveAs;
        QRect download;
        QRect copy;
        QUrl imageUrl; // the picture a preview shows
        bool video = false;
    };

    // Own bubbles and received ones.
    static inline const QColor ownColour = QColor(0xED, 0xBA, 0xC8);
    static inline const QColor receivedColour = QColor(0xED, 0xE8, 0xF8);
    static inline const QColor runningColour = QColor(0xF4, 0x43, 0x36);
    static inline const QColor doneColour = QColor(0x21, 0x96, 0xF3);
    static inline const QColor checkColour = QColor(0x4C, 0xAF, 0x50);

    MessageItemDelegate(ChatController* controller, ImagePreviews* previews, QObject* parent = nullptr);
    ~MessageItemDelegate() override;

    // The list's inner width; a change drops every cached height.
    void setWidth(int width);
    int width() const { return width_; }
    // Bubbles keep to 200 on narrow windows and grow towards 60 % of a wide list.
    int maxBubbleWidth() const;

    Layout layout(const QModelIndex& index, const QRect& itemRect) const;
    Part partAt(const QModelIndex& index, const QRect& itemRect, QPoint pos) const;

    // Hover and press feedback; the view reports them.
    void setHover(const QModelIndex& index, Part part);
    QPersistentModelIndex hoverIndex() const { return hover_; }
    Part hoverPart() const { return hoverPart_; }

    // The rows' own data changed: heights are measured again where they may differ.
    void rowsChanged(int first, int last);
    void forgetAll();

    // Which names get a picture or a video row.
    static bool isImageName(const QString& name);
    static bool isVideoName(const QString& name);
    // The address a file entry is fetched from (the local server for own files).
    QUrl fileUrl(int row) const;
    // Under a browser's upload into this host's window: who sent it, and whether it stays.
    static QString uploadOrigin(const QModelIndex& index);
    // A folder's file addresses, one per line.
    QString folderLinks(int row) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A text under the mouse becomes a real, selectable text: the one widget in the list.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    // A button, preview or link of an item was clicked.
    void activated(const QModelIndex& index, tolvane::gui::MessageItemDelegate::Part part);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    int measureHeight(const QModelIndex& index) const;
    void layoutTransfer(Layout& layout, const QModelIndex& index, int top, int left, int innerWidth) const;
    QPixmap icon(const QString& path, int size, qreal ratio, const QColor& colour = {}) const;
    void paintButton(QPainter* painter, const QRect& rect, const QString& iconPath, bool hovered, bool pressed,
                     qreal ratio) const;
    void paintTransfer(QPainter* painter, const Layout& layout, const QModelIndex& index, const ThemeData& theme,
                       bool hoverOpen, bool hoverFolder) const;
    void paintUpload(QPainter* painter, const Layout& layout, const QModelIndex& index, const ThemeData& theme,
                     bool hoverSave, bool hoverFolder) const;
    void paintQr(QPainter* painter, const QRect& rect, const QString& text) const;
    void previewChanged(const QUrl& url);

    ChatController* controller_;
    ImagePreviews* previews_;
    int width_ = 414;
    mutable QVector<int> heights_; // 0: not measured
    mutable QHash<QUrl, QList<QPersistentModelIndex>> imageRows_;
    mutable QHash<QString, QPixmap> icons_;
    QPersistentModelIndex hover_;
    Part hoverPart_ = Part::None;
    QPersistentModelIndex pressed_;
    Part pressedPart_ = Part::None;
};

} // namespace tolvane::gui
