/*
 * Lays out and paints each row of the message list: tips, text bubbles, QR codes, and file or
 * folder bubbles showing either an image preview or an icon row, with transfer progress, upload
 * origin, links and the side buttons. layout() alone computes geometry, and sizeHint, paint,
 * partAt and updateEditorGeometry all call it, so measured, drawn and clicked positions agree. Row
 * heights are cached in heights_, where 0 means unmeasured, and are cleared by setWidth,
 * rowsChanged and previewChanged. Image rows seen while painting are recorded per address, so they
 * are measured again when ImagePreviews reports their picture. editorEvent pairs a press with its
 * release to emit activated for the part clicked.
 */
#include "message_item_delegate.h"

#include "app/notice_text.h"
#include "controller/chat_controller.h"
#include "file_size_utils.h"
#include "image_previews.h"
#include "model/message_dir_info.h"
#include "model/message_file_info.h"
#include "screen_adapter.h"
#include "themes/default_theme_data.h"
#include "transfer/file_transfer.h"
#include "transfer/transfer.h"
#include "widgets/qr_code_view.h"
#include "widgets/svg_icon.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <cmath>

namespace tolvane::gui {
namespace {

// A tip as the reader reads it: the relay's own tips in the reader's language.
QString tipText(const QModelIndex& index)
{
    // Measuring and painting both go through this, so the tip's height is computed from the same
    // translated text that is drawn.
    return NoticeText::ofTip(index.data(MessageListModel::TextRole).toString());
}

using Kind = MessageListModel::Kind;
using Side = MessageListModel::Side;

const QString fileIcon = QStringLiteral(":/assets/icon/file.svg");
const QString directoryIcon = QStringLiteral(":/assets/icon/directory.svg");
const QString videoIcon = QStringLiteral(":/assets/icon/video_collection.svg");
const QString downloadIcon = QStringLiteral(":/assets/icon/download.svg");
const QString copyIcon = QStringLiteral(":/assets/icon/copy.svg");

// Sizes before scaling.
constexpr double sideMargin = 12;
constexpr double edgeMargin = 8;
constexpr double padding = 10;
constexpr double radius = 10;
constexpr double button = 32;
constexpr double buttonIcon = 20;
constexpr double buttonGap = 4;
constexpr double rowIcon = 36;
constexpr double qrSide = 240;
constexpr double qrPadding = 8;
constexpr double fileBubble = 200;
constexpr double wideFileBubble = 280;

// Every row measured asks for its fonts: one QFont kept per kind and size keeps its
// resolved font engine, where a new one each time went through Qt's font cache (and its
// fallback matching for CJK text) on every row of a long history.
QFont cachedFont(double pixelSize, bool spaced)
{
    // The cache follows the application font: when that font changes, every cached font is dropped
    // and rebuilt on demand.
    static QFont base;
    static QHash<QPair<int, bool>, QFont> fonts;
    if (QApplication::font() != base) {
        base = QApplication::font();
        fonts.clear();
    }
    // The key is the rounded result of w for the size, at least 1, plus the spacing flag, so sizes
    // that round to the same value share one font.
    const QPair<int, bool> key(qMax(1, qRound(w(pixelSize))), spaced);
    auto found = fonts.constFind(key);
    if (found != fonts.cend())
        return *found;
    QFont font = ThemeData::font(pixelSize);
    if (spaced)
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return *fonts.insert(key, font);
}

QFont textFont()
{
    return cachedFont(14, true);
}

QFont smallFont()
{
    return cachedFont(12, false);
}

QFont nameFont()
{
    return cachedFont(14, false);
}

// Line breaks become the layout's own separators, and a word too long for the line
// (an address) breaks anywhere.
QString forLayout(QString text)
{
    // Only line breaks are replaced here; the wrap-anywhere fallback for long words is set in
    // runLayout.
    return text.replace(u'\n', QChar::LineSeparator);
}

// Stacks lines from y = 0 at the given width and returns the widest natural line width and the
// total height. With maxLines 2 it stops after two lines even when text remains, leaving the rest
// unplaced.
QSizeF runLayout(QTextLayout& layout, double width, int maxLines = -1)
{
    QTextOption option = layout.textOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    double widest = 0;
    for (int lines = 0; maxLines < 0 || lines < maxLines; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, y};
}

QSize textSize(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(forLayout(text), font);
    const QSizeF size = runLayout(layout, width);
    // Rounded up, so a 13.2 px height becomes 14 and the last line is not clipped.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void drawText(QPainter* painter, const QRect& rect, const QString& text, const QFont& font, const QColor& colour,
              Qt::Alignment alignment = Qt::AlignLeft)
{
    QTextLayout layout(forLayout(text), font);
    // Lays the text out at the rect's width in the same way textSize measured it, so drawn lines
    // wrap where the measured ones did.
    layout.setTextOption(QTextOption(alignment));
    runLayout(layout, rect.width());
    painter->setPen(colour);
    layout.draw(painter, rect.topLeft());
}

// A name on at most two lines, the second elided.
QStringList nameLines(const QString& name, const QFont& font, int width)
{
    QTextLayout layout(name, font);
    runLayout(layout, width, 2);
    // Fewer than two lines means the whole name fits. Otherwise the first line is kept as laid
    // out, and everything from the second line's start is elided to a single line width.
    if (layout.lineCount() < 2)
        return {name};
    const QTextLine second = layout.lineAt(1);
    const QString rest = name.mid(second.textStart());
    return {name.left(second.textStart()), QFontMetrics(font).elidedText(rest, Qt::ElideRight, width)};
}

int nameHeight(const QString& name, const QFont& font, int width)
{
    // One or two line spacings, matching the lines nameLines returns for painting.
    return int(nameLines(name, font, width).size()) * QFontMetrics(font).lineSpacing();
}

bool received(const MessageItemDelegate::Layout& layout)
{
    return layout.side == Side::Received;
}

// A row of text links under a file ("打开", "另存为", ...), underlined while hovered.
struct Link {
    QRect rect;
    QString text;
    bool hovered;
};

void drawLinks(QPainter* painter, std::initializer_list<Link> links, const QColor& colour)
{
    for (const Link& link : links) {
        // Each link gets its own copy of the small font, so one link's underline does not carry
        // over to the next.
        QFont font = smallFont();
        font.setUnderline(link.hovered);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(link.rect, Qt::AlignLeft | Qt::AlignVCenter, link.text);
    }
}

} // namespace

MessageItemDelegate::MessageItemDelegate(ChatController* controller, ImagePreviews* previews, QObject* parent)
    : QStyledItemDelegate(parent)
    , controller_(controller)
    , previews_(previews)
{
    // A picture that loads or fails can change a row's height, so previewChanged measures its rows
    // again.
    connect(previews_, &ImagePreviews::changed, this, &MessageItemDelegate::previewChanged);
}

MessageItemDelegate::~MessageItemDelegate() = default;

void MessageItemDelegate::setWidth(int width)
{
    // An unchanged width keeps the cached heights. A new width clears them all, because text
    // wrapping depends on it.
    if (width == width_)
        return;
    width_ = width;
    forgetAll();
}

int MessageItemDelegate::maxBubbleWidth() const
{
    // 200 up to a list of about 600, then 60 % less a little, so the growth is smooth.
    return std::max(wi(200), int(width_ * 0.6 - w(160)));
}

void MessageItemDelegate::forgetAll()
{
    // Zero marks every row as unmeasured; measureHeight fills each one in again on demand.
    heights_.fill(0);
}

void MessageItemDelegate::rowsChanged(int first, int last)
{
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    for (int row = first; row <= last && row < heights_.size(); ++row) {
        const int before = heights_.at(row);
        heights_[row] = 0;
        // Only a row that already had a cached height is measured again here, and sizeHintChanged
        // is emitted only when the new height differs from the old one.
        if (before == 0 || !view || !view->model())
            continue;
        const QModelIndex index = view->model()->index(row, 0);
        if (measureHeight(index) != before)
            Q_EMIT sizeHintChanged(index);
    }
}

bool MessageItemDelegate::isImageName(const QString& name)
{
    // The name's ending is compared case-insensitively, so "photo.JPG" counts.
    for (const char* ending : {".jpg", ".jpeg", ".png", ".gif", ".bmp"}) {
        if (name.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool MessageItemDelegate::isVideoName(const QString& name)
{
    for (const char* ending : {".mp4", ".avi", ".wmv", ".rmvb", ".mpg", ".mpeg", ".3gp"}) {
        if (name.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    }
    // Only the lower-case spelling counts for this one.
    return name.endsWith(QLatin1String(".mkv"));
}

QUrl MessageItemDelegate::fileUrl(int row) const
{
    // An out-of-range row or a message that is not a file gives an empty QUrl.
    if (row < 0 || row >= controller_->messageItems().size())
        return {};
    const MessageEntry& entry = controller_->messageItems().at(row);
    const auto* file = dynamic_cast<const MessageFileInfo*>(entry.message.get());
    if (!file)
        return {};
    // An own file is fetched from this device's own server, on the port its addresses name.
    QString base = file->url.value_or(QString());
    if (entry.sendByUser) {
        // For an own file, only the port of the first space-separated entry in url is used. A
        // missing port gives an empty QUrl; otherwise the base becomes the loopback host on that
        // port.
        const QUrl first(base.section(u' ', 0, 0, QString::SectionSkipEmpty));
        if (first.port() <= 0)
            return {};
        base = QStringLiteral("http://127.0.0.1:%1").arg(first.port());
    }
    // The file path is joined to that base by FileTransfer::fileUrl.
    return FileTransfer::fileUrl(base, file->filePath.value_or(QString()));
}

QString MessageItemDelegate::folderLinks(int row) const
{
    if (row < 0 || row >= controller_->messageItems().size())
        return {};
    const MessageEntry& entry = controller_->messageItems().at(row);
    const auto* dir = dynamic_cast<const MessageDirInfo*>(entry.message.get());
    if (!dir)
        return {};
    QStringList links;
    for (const QString& path : dir->paths) {
        // Paths ending in '/' give no link; each remaining path becomes one line of the result.
        if (!path.endsWith(u'/'))
            links.append(FileTransfer::fileUrl(dir->urlPrifix.value_or(QString()), path).toString());
    }
    return links.join(u'\n');
}

MessageItemDelegate::Layout MessageItemDelegate::layout(const QModelIndex& index, const QRect& rect) const
{
    // Measured and drawn at the same width, whatever width the view gives the row.
    const QRect itemRect(rect.topLeft(), QSize(width_, rect.height()));
    Layout l;
    l.kind = index.data(MessageListModel::KindRole).value<Kind>();
    l.side = index.data(MessageListModel::SideRole).value<Side>();
    const int side = wi(sideMargin);
    const int edge = wi(edgeMargin);
    const int pad = wi(padding);
    const int buttonSize = wi(button);
    const int gap = wi(buttonGap);
    // At least wi(120), so a very narrow list never produces a negative width.
    const int available = std::max(wi(120), itemRect.width() - 2 * side);
    const int top = itemRect.top() + edge;
    l.item = QRect(itemRect.left(), itemRect.top(), itemRect.width(), 0);

    // Places a bubble of the given size at its side; received ones leave room for buttons.
    auto place = [&](QSize bubble) {
        // Own bubbles end side pixels short of the right edge; received bubbles start side pixels
        // from the left.
        const int x = l.side == Side::Own ? itemRect.right() + 1 - side - bubble.width() : itemRect.left() + side;
        l.bubble = QRect(QPoint(x, top), bubble);
    };
    // Received rows reserve one button plus a gap to the right of the bubble, and the widest
    // bubble shrinks by that much.
    const int buttonRoom = received(l) ? buttonSize + gap : 0;
    const int maxBubble = std::min(maxBubbleWidth(), available - buttonRoom);

    switch (l.kind) {
    case Kind::DirectoryPart:
        // Folder parts take no height; measureHeight still stores at least 1 for them.
        l.item.setHeight(0);
        return l;
    case Kind::Tip: {
        const QSize size = textSize(tipText(index), smallFont(), available);
        // Tips span the whole available width with no bubble, and are centred when drawn.
        l.text = QRect(itemRect.left() + side, top, available, size.height());
        l.item.setHeight(size.height() + 2 * edge);
        return l;
    }
    case Kind::Text: {
        const QString text = index.data(MessageListModel::TextRole).toString();
        const QSize size = textSize(text, textFont(), maxBubble - 2 * pad);
        // At least wi(8) wide and one text line tall, so an empty message still gets a visible
        // bubble.
        place(QSize(std::max(size.width(), wi(8)) + 2 * pad,
                    std::max(size.height(), QFontMetrics(textFont()).height()) + 2 * pad));
        l.text = l.bubble.adjusted(pad, pad, -pad, -pad);
        if (received(l))
            l.copy = QRect(l.bubble.right() + 1 + gap, l.bubble.bottom() + 1 - buttonSize, buttonSize, buttonSize);
        l.item.setHeight(l.bubble.height() + 2 * edge);
        return l;
    }
    case Kind::Qr: {
        // The code is qrSide at most and shrinks with a narrow list, so the code and its padding
        // still fit.
        const int qr = std::min(wi(qrSide), available - 2 * wi(qrPadding));
        place(QSize(qr + 2 * wi(qrPadding), qr + 2 * wi(qrPadding)));
        l.preview = l.bubble.adjusted(wi(qrPadding), wi(qrPadding), -wi(qrPadding), -wi(qrPadding));
        l.item.setHeight(l.bubble.height() + 2 * edge);
        return l;
    }
    case Kind::File:
    case Kind::Directory:
        break;
    }

    // Files and folders: a column in a bubble of fixed width.
    const int bubbleWidth = std::min(maxBubble, std::max(wi(fileBubble), std::min(wi(wideFileBubble), maxBubble)));
    const int inner = bubbleWidth - 2 * pad;
    const QString name = index.data(MessageListModel::NameRole).toString();
    int y = top + pad;
    const int x = l.side == Side::Own ? itemRect.right() + 1 - side - bubbleWidth + pad : itemRect.left() + side + pad;
    bool imageShown = false;
    // A preview is tried only for an image name whose announced size passes
    // ImagePreviews::previewable.
    if (l.kind == Kind::File && isImageName(name) &&
        ImagePreviews::previewable(index.data(MessageListModel::SizeTextRole).toString())) {
        l.imageUrl = fileUrl(index.row());
        // state() gives Loading for an address never fetched, so room is reserved here without
        // starting a fetch; paint starts it. Only a failed picture falls back to the icon row.
        if (previews_->state(l.imageUrl) != ImagePreviews::State::Failed) {
            imageShown = true;
            const QSize picture = previews_->readySize(l.imageUrl);
            // Until the picture's size is known, the preview is 60 % of the inner width tall.
            // After that it follows the picture's shape, clamped: with inner 260, a 1000×500
            // picture gives 130, and a 500×2000 one gives 1040, clamped to 390.
            int height = int(inner * 0.6);
            if (picture.isValid())
                height = std::clamp(int(double(inner) * picture.height() / picture.width()), wi(24), int(inner * 1.5));
            l.preview = QRect(x, y, inner, height);
            y += height;
        }
    }
    if (!imageShown) {
        // Video names get the video icon and a row that responds to clicks.
        l.video = l.kind == Kind::File && isVideoName(name);
        const int iconSize = wi(rowIcon);
        const int nameWidth = inner - iconSize - wi(8);
        // The row is as tall as the icon or as the one or two name lines, whichever is taller.
        const int height = std::max(iconSize, nameHeight(name, nameFont(), nameWidth));
        l.row = QRect(x, y, inner, height);
        l.icon = QRect(x, y + (height - iconSize) / 2, iconSize, iconSize);
        l.name = QRect(x + iconSize + wi(8), y, nameWidth, height);
        y += height;
    }
    if (received(l)) {
        layoutTransfer(l, index, y, x, inner);
        // When the transfer is not done, showInFolder is still an empty QRect with a bottom of -1,
        // so the size line sets the column's bottom.
        y = std::max(l.size.bottom(), l.showInFolder.bottom()) + 1;
    } else if (index.data(MessageListModel::UploadedByRole).isValid()) {
        const QFontMetrics small(smallFont());
        // An address of any length and the kept mark: wrapped, never cut.
        const int originHeight =
            small.boundingRect(QRect(0, 0, inner, 1 << 20), Qt::TextWordWrap, uploadOrigin(index)).height();
        l.origin = QRect(x, y + wi(8), inner, std::max(small.height(), originHeight));
        const int linkTop = l.origin.bottom() + 1 + wi(6);
        const QString saveAs = tr("另存为");
        const QString folder = tr("在文件夹中显示");
        l.saveAs = QRect(x, linkTop, small.horizontalAdvance(saveAs) + wi(4), small.height());
        l.showInFolder =
            QRect(l.saveAs.right() + 1 + wi(12), linkTop, small.horizontalAdvance(folder) + wi(4), small.height());
        y = l.showInFolder.bottom() + 1;
    }
    // The bubble is built around the finished column now that its bottom is known.
    l.bubble = QRect(x - pad, top, bubbleWidth, y + pad - top);
    if (received(l)) {
        const int bx = l.bubble.right() + 1 + gap;
        l.copy = QRect(bx, l.bubble.bottom() + 1 - buttonSize, buttonSize, buttonSize);
        // The download button stacks directly above the copy button, both beside the bubble's
        // bottom.
        l.download = l.copy.translated(0, -buttonSize - gap);
    }
    // A received bubble shorter than the two stacked buttons still gets a row tall enough to hold
    // them.
    const int height = std::max(l.bubble.height(), received(l) ? 2 * buttonSize + gap : 0);
    l.item.setHeight(height + 2 * edge);
    return l;
}

void MessageItemDelegate::layoutTransfer(Layout& l, const QModelIndex& index, int top, int left, int inner) const
{
    const QFontMetrics small(smallFont());
    const int barTop = top + wi(8);
    // The progress bar is at least 2 pixels tall.
    l.bar = QRect(left, barTop, inner, std::max(2, wi(3)));
    const int infoTop = l.bar.bottom() + 1 + wi(6);
    // Both span the row: the speed (or check mark) at its left, the counts at its right.
    l.speed = QRect(left, infoTop, inner, small.height());
    // The counts share the speed's rect; paintTransfer keeps them apart by eliding the counts into
    // the room the speed leaves.
    l.size = l.speed;
    const auto state = Transfer::State(index.data(MessageListModel::StateRole).toInt());
    // The open and folder links get rects only once the state is Done. Otherwise they stay empty,
    // and paintTransfer and partAt skip them.
    if (state == Transfer::State::Done) {
        const int linkTop = l.size.bottom() + 1 + wi(6);
        const QString open = tr("打开");
        const QString folder = tr("在文件夹中显示");
        l.open = QRect(left, linkTop, small.horizontalAdvance(open) + wi(4), small.height());
        l.showInFolder =
            QRect(l.open.right() + 1 + wi(12), linkTop, small.horizontalAdvance(folder) + wi(4), small.height());
    }
}

MessageItemDelegate::Part MessageItemDelegate::partAt(const QModelIndex& index, const QRect& itemRect, QPoint pos) const
{
    // Laid out from the same index and rect as paint, so the hit areas match what is drawn.
    const Layout l = layout(index, itemRect);
    // The order sets priority: buttons and links win over the preview, then the video row, the
    // text, and last the bare bubble.
    const std::pair<const QRect&, Part> parts[] = {
        {l.copy, Part::Copy},
        {l.download, Part::Download},
        {l.open, Part::Open},
        {l.showInFolder, Part::ShowInFolder},
        {l.saveAs, Part::SaveAs},
    };
    for (const auto& [rect, part] : parts) {
        if (!rect.isEmpty() && rect.contains(pos))
            return part;
    }
    if (l.kind == Kind::File && !l.preview.isEmpty() && l.preview.contains(pos))
        return Part::Preview;
    if (l.video && l.row.contains(pos))
        return Part::VideoRow;
    if (!l.text.isEmpty() && l.text.contains(pos))
        return Part::Text;
    if (!l.bubble.isEmpty() && l.bubble.contains(pos))
        return Part::Bubble;
    return Part::None;
}

void MessageItemDelegate::setHover(const QModelIndex& index, Part part)
{
    // Nothing is repainted when the hovered row and part are unchanged.
    if (QModelIndex(hover_) == index && hoverPart_ == part)
        return;
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    const QModelIndex before = hover_;
    hover_ = index;
    hoverPart_ = part;
    if (view) {
        // Both the old and the new row are repainted, so the old highlight is removed.
        if (before.isValid())
            view->update(before);
        if (index.isValid())
            view->update(index);
    }
}

int MessageItemDelegate::measureHeight(const QModelIndex& index) const
{
    const int row = index.row();
    // On first use past its end, the cache grows to the model's row count, with the new entries
    // set to zero.
    if (heights_.size() <= row)
        heights_.resize(std::max<qsizetype>(row + 1, index.model()->rowCount()), 0);
    int& height = heights_[row];
    if (height == 0)
        height = std::max(1, layout(index, QRect(0, 0, width_, 0)).item.height());
    return height;
}

QSize MessageItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The width is width_, the same width layout measures at.
    return {width_, measureHeight(index)};
}

QPixmap MessageItemDelegate::icon(const QString& path, int size, qreal ratio, const QColor& colour) const
{
    // The key covers path, size, device ratio and ARGB colour, since each of these yields a
    // different pixmap.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(path).arg(size).arg(ratio).arg(colour.name(QColor::HexArgb));
    auto found = icons_.constFind(key);
    if (found != icons_.cend())
        return *found;
    const QPixmap pixmap = svgPixmap(path, size, ratio, colour);
    icons_.insert(key, pixmap);
    return pixmap;
}

void MessageItemDelegate::paintButton(QPainter* painter, const QRect& rect, const QString& iconPath, bool hovered,
                                      bool pressed, qreal ratio) const
{
    if (hovered || pressed) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, pressed ? 0x24 : 0x10));
        painter->drawEllipse(rect);
    }
    const int size = wi(buttonIcon);
    // The icon is centred in the button and shifted one pixel right and down.
    const QRect at(rect.center().x() - size / 2 + 1, rect.center().y() - size / 2 + 1, size, size);
    painter->drawPixmap(at, icon(iconPath, size, ratio, QColor(0x59, 0x59, 0x59)));
}

void MessageItemDelegate::paintQr(QPainter* painter, const QRect& rect, const QString& text) const
{
    painter->fillRect(rect, Qt::white);
    const QrMatrix matrix = encodeQr(text);
    // When encoding gives an empty matrix, only the white square is drawn.
    if (matrix.width == 0)
        return;
    // For a 240-wide rect at ratio 2 there are 480 device pixels. A 25-module code plus margins on
    // both sides is 29 modules, and 480/29 gives 16 device pixels, 8 logical, per module. The code
    // spans 232, leaving 4 on each side plus 16 of margin, so offset is 20.
    const int margin = 2;
    const int modules = matrix.width + 2 * margin;
    // Whole device pixels per module, so the code stays sharp.
    const qreal ratio = painter->device()->devicePixelRatioF();
    const int devicePixels = int(rect.width() * ratio);
    const int modulePixels = std::max(1, devicePixels / modules);
    const qreal module = modulePixels / ratio;
    const qreal offset = (rect.width() - module * modules) / 2 + module * margin;
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    for (int y = 0; y < matrix.width; ++y) {
        for (int x = 0; x < matrix.width; ++x) {
            if (matrix.at(x, y))
                painter->drawRect(
                    QRectF(rect.left() + offset + x * module, rect.top() + offset + y * module, module, module));
        }
    }
}

void MessageItemDelegate::paintTransfer(QPainter* painter, const Layout& l, const QModelIndex& index,
                                        const ThemeData& theme, bool hoverOpen, bool hoverFolder) const
{
    // Progress is clamped to 0..1, and done is judged by progress reaching 1 rather than by the
    // state.
    const double progress = std::clamp(index.data(MessageListModel::ProgressRole).toDouble(), 0.0, 1.0);
    const auto state = Transfer::State(index.data(MessageListModel::StateRole).toInt());
    const bool done = progress >= 1.0;
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 0x14));
    painter->drawRoundedRect(l.bar, l.bar.height() / 2.0, l.bar.height() / 2.0);
    if (progress > 0) {
        QRect filled = l.bar;
        // At least 1 pixel is filled once there is any progress.
        filled.setWidth(std::max(1, int(l.bar.width() * progress)));
        painter->setBrush(done ? doneColour : runningColour);
        painter->drawRoundedRect(filled, l.bar.height() / 2.0, l.bar.height() / 2.0);
    }

    const QFont small = smallFont();
    painter->setFont(small);
    const QFontMetrics metrics(small);
    int speedWidth = 0;
    if (done) {
        // A check mark, drawn, so it never depends on a font having one.
        const int side = l.speed.height();
        speedWidth = side;
        QPainterPath check;
        check.moveTo(l.speed.left() + side * 0.15, l.speed.top() + side * 0.55);
        check.lineTo(l.speed.left() + side * 0.42, l.speed.top() + side * 0.8);
        check.lineTo(l.speed.left() + side * 0.9, l.speed.top() + side * 0.22);
        painter->setPen(QPen(checkColour, std::max(1.5, w(2)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(check);
    } else if (state == Transfer::State::Failed || state == Transfer::State::Interrupted) {
        painter->setPen(runningColour);
        speedWidth = metrics.horizontalAdvance(tr("下载失败"));
        painter->drawText(l.speed, Qt::AlignLeft | Qt::AlignVCenter, tr("下载失败"));
    } else if (state == Transfer::State::Downloading) {
        const QString speed = index.data(MessageListModel::SpeedTextRole).toString() + QStringLiteral("/s");
        painter->setPen(theme.secondaryText);
        speedWidth = metrics.horizontalAdvance(speed);
        painter->drawText(l.speed, Qt::AlignLeft | Qt::AlignVCenter, speed);
    }
    const qint64 receivedBytes = index.data(MessageListModel::ReceivedRole).toLongLong();
    // Reads as the received size formatted by FileSizeUtils, then '/', then the announced size
    // text. If formatting gives nothing, only '/' and the total remain.
    const QString counts = FileSizeUtils::getFileSize(receivedBytes).value_or(QString()) + u'/' +
                           index.data(MessageListModel::SizeTextRole).toString();
    painter->setPen(theme.secondaryText);
    // The counts are elided from the left into the width left after the speed and a wi(8) gap, so
    // the end of the text stays visible.
    const int room = std::max(0, l.size.width() - speedWidth - wi(8));
    painter->drawText(l.size, Qt::AlignRight | Qt::AlignVCenter, metrics.elidedText(counts, Qt::ElideLeft, room));

    // The links are drawn only when layoutTransfer gave them rects, that is, when the transfer is
    // Done.
    if (!l.open.isEmpty())
        drawLinks(painter, {{l.open, tr("打开"), hoverOpen}, {l.showInFolder, tr("在文件夹中显示"), hoverFolder}},
                  theme.emphasis);
}

QString MessageItemDelegate::uploadOrigin(const QModelIndex& index)
{
    const QString by = index.data(MessageListModel::UploadedByRole).toString();
    // Kept uploads get a second line. layout measures this same text with word wrap, so the origin
    // rect is tall enough for it.
    return index.data(MessageListModel::KeptRole).toBool() ? tr("由 %1 从浏览器发来\n已保留").arg(by)
                                                           : tr("由 %1 从浏览器发来").arg(by);
}

void MessageItemDelegate::paintUpload(QPainter* painter, const Layout& l, const QModelIndex& index,
                                      const ThemeData& theme, bool hoverSave, bool hoverFolder) const
{
    painter->setFont(smallFont());
    painter->setPen(theme.secondaryText);
    painter->drawText(l.origin, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, uploadOrigin(index));
    drawLinks(painter, {{l.saveAs, tr("另存为"), hoverSave}, {l.showInFolder, tr("在文件夹中显示"), hoverFolder}},
              theme.emphasis);
}

void MessageItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Folder parts have zero height and draw nothing.
    const Layout l = layout(index, option.rect);
    if (l.kind == Kind::DirectoryPart)
        return;
    const ThemeData& theme = ThemeData::of(option.widget);
    const qreal ratio = painter->device()->devicePixelRatioF();
    // hover_ and pressed_ are persistent indexes, so they still match a row that has moved.
    const bool hoverHere = QModelIndex(hover_) == index;
    const bool pressHere = QModelIndex(pressed_) == index;
    auto hovered = [&](Part part) { return hoverHere && hoverPart_ == part; };
    auto pressed = [&](Part part) { return pressHere && pressedPart_ == part; };

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    // Tips have no bubble, only centred text.
    if (l.kind == Kind::Tip) {
        drawText(painter, l.text, tipText(index), smallFont(), theme.onSurface, Qt::AlignHCenter);
        painter->restore();
        return;
    }

    painter->setPen(Qt::NoPen);
    painter->setBrush(l.side == Side::Own ? ownColour : receivedColour);
    painter->drawRoundedRect(l.bubble, w(radius), w(radius));

    switch (l.kind) {
    case Kind::Text:
        drawText(painter, l.text, index.data(MessageListModel::TextRole).toString(), textFont(), theme.bodyText);
        break;
    case Kind::Qr:
        paintQr(painter, l.preview, index.data(MessageListModel::TextRole).toString());
        break;
    case Kind::File:
    case Kind::Directory: {
        if (!l.preview.isEmpty()) {
            QPainterPath clip;
            clip.addRoundedRect(l.preview, w(6), w(6));
            painter->save();
            painter->setClipPath(clip);
            // The row is recorded under its picture's address, so previewChanged can measure it
            // again when the picture arrives or fails.
            QList<QPersistentModelIndex>& rows = imageRows_[l.imageUrl];
            if (!rows.contains(QPersistentModelIndex(index)))
                rows.append(index);
            // image() starts the fetch the first time an address is painted. Until the picture is
            // Ready, a tinted placeholder with the loading text is drawn.
            if (std::optional<QImage> image = previews_->image(l.imageUrl)) {
                painter->drawImage(l.preview, *image);
            } else {
                painter->fillRect(l.preview, QColor(0, 0, 0, 0x0C));
                painter->setPen(theme.onSurface);
                painter->setFont(smallFont());
                painter->drawText(l.preview, Qt::AlignCenter, tr("加载中…"));
            }
            if (hovered(Part::Preview) || pressed(Part::Preview))
                painter->fillRect(l.preview, QColor(0, 0, 0, pressed(Part::Preview) ? 0x30 : 0x14));
            painter->restore();
        } else {
            if (hovered(Part::VideoRow) || pressed(Part::VideoRow)) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(QColor(0, 0, 0, pressed(Part::VideoRow) ? 0x24 : 0x10));
                painter->drawRoundedRect(l.row.adjusted(-wi(4), -wi(4), wi(4), wi(4)), w(6), w(6));
            }
            // Folders, videos and other files each get their own icon and tint.
            const QString path = l.kind == Kind::Directory ? directoryIcon : (l.video ? videoIcon : fileIcon);
            const QColor tint = l.kind == Kind::Directory ? QColor(0xF5, 0xB7, 0x3B)
                                : l.video                 ? QColor(0x67, 0x3A, 0xB7)
                                                          : QColor();
            painter->drawPixmap(l.icon, icon(path, l.icon.width(), ratio, tint));
            const QFont font = nameFont();
            painter->setFont(font);
            painter->setPen(theme.bodyText);
            const QStringList lines =
                nameLines(index.data(MessageListModel::NameRole).toString(), font, l.name.width());
            const int lineHeight = QFontMetrics(font).lineSpacing();
            // The lines are centred vertically in the name rect, which can be taller than they are
            // when the icon sets the row height.
            const int blockTop = l.name.top() + (l.name.height() - lineHeight * int(lines.size())) / 2;
            for (int i = 0; i < lines.size(); ++i)
                painter->drawText(QRect(l.name.left(), blockTop + i * lineHeight, l.name.width(), lineHeight),
                                  Qt::AlignLeft | Qt::AlignVCenter, lines.at(i));
        }
        // Received files show the transfer; own files show the upload origin only when layout
        // placed one.
        if (received(l))
            paintTransfer(painter, l, index, theme, hovered(Part::Open), hovered(Part::ShowInFolder));
        else if (!l.origin.isEmpty())
            paintUpload(painter, l, index, theme, hovered(Part::SaveAs), hovered(Part::ShowInFolder));
        break;
    }
    case Kind::Tip:
    case Kind::DirectoryPart:
        break;
    }

    // The buttons are drawn last, outside the bubble, and only when layout gave them rects, which
    // happens for received rows.
    if (!l.download.isEmpty())
        paintButton(painter, l.download, downloadIcon, hovered(Part::Download), pressed(Part::Download), ratio);
    if (!l.copy.isEmpty())
        paintButton(painter, l.copy, copyIcon, hovered(Part::Copy), pressed(Part::Copy), ratio);
    painter->restore();
}

QWidget* MessageItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // Only text rows get an editor; every other kind returns nullptr.
    if (index.data(MessageListModel::KindRole).value<Kind>() != Kind::Text)
        return nullptr;
    // Read-only: its menu offers copy and select all only.
    auto* text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFrameShape(QFrame::NoFrame);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setFont(textFont());
    text->document()->setDocumentMargin(0);
    text->setContentsMargins(0, 0, 0, 0);
    const bool own = index.data(MessageListModel::SideRole).value<Side>() == Side::Own;
    QPalette colours = text->palette();
    // The base colour matches the bubble colour, so the editor blends into the bubble.
    colours.setColor(QPalette::Base, own ? ownColour : receivedColour);
    colours.setColor(QPalette::Text, ThemeData::of(parent).bodyText);
    text->setPalette(colours);
    return text;
}

void MessageItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* text = qobject_cast<QPlainTextEdit*>(editor);
    const QString content = index.data(MessageListModel::TextRole).toString();
    // The text is set only when it differs, so an existing selection survives an unchanged update.
    if (text && text->toPlainText() != content)
        text->setPlainText(content);
}

void MessageItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    // A little taller than the lines, so the last one never scrolls inside it.
    editor->setGeometry(layout(index, option.rect).text.adjusted(0, 0, 0, 2));
}

bool MessageItemDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                      const QModelIndex& index)
{
    // Only left-button presses, releases and double clicks are handled; everything else goes back
    // to the view.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease &&
        event->type() != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const Part part = partAt(index, option.rect, mouse->position().toPoint());
    // The text and the bare bubble are not clickable, so presses there are not consumed.
    const bool clickable = part != Part::None && part != Part::Bubble && part != Part::Text;
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    // A double click is handled as another press.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        pressed_ = clickable ? QPersistentModelIndex(index) : QPersistentModelIndex();
        pressedPart_ = clickable ? part : Part::None;
        if (view)
            view->update(index);
        // Returning true consumes the press only when it lands on a clickable part.
        return clickable;
    }
    // activated fires only when the release lands on the same row and part as the press, so
    // dragging off before releasing cancels it.
    const bool fire = clickable && QModelIndex(pressed_) == index && pressedPart_ == part;
    const QModelIndex was = pressed_;
    pressed_ = QPersistentModelIndex();
    pressedPart_ = Part::None;
    // Every release clears the pressed state and repaints the row that held it.
    if (view && was.isValid())
        view->update(was);
    if (fire)
        Q_EMIT activated(index, part);
    return fire;
}

void MessageItemDelegate::previewChanged(const QUrl& url)
{
    auto* view = qobject_cast<QAbstractItemView*>(parent());
    // The picture's shape decides the row's height; a failed one falls back to the file row.
    for (const QPersistentModelIndex& index : imageRows_.take(url)) {
        // Rows removed from the model since they were painted are skipped.
        if (!index.isValid())
            continue;
        rowsChanged(index.row(), index.row());
        if (view)
            view->update(index);
    }
}

} // namespace tolvane::gui
