/*
 * Plays a video from an http or https URL on a full page, with a close button, a play/pause
 * button, a seek slider and a time label. The QMediaPlayer drives the slider and the label through
 * durationChanged and positionChanged, and dragging_ keeps position updates from moving the slider
 * under a drag until the release seeks. A player error, or a URL refused before loading, replaces
 * the picture with an error label. Keys toggle playback, skip by skipMs or leave the page, and the
 * destructor stops the stream before the widgets are torn down.
 */
#include "video.h"

#include "screen_adapter.h"
#include "themes/default_theme_data.h"
#include "vo_icon_button.h"
#include "vo_navigator.h"
#include "widgets/svg_icon.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSlider>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace tolvane::gui {
namespace {
const QColor nearWhite(0xFE, 0xFA, 0xFD);

QLabel* label(const QString& text, double size, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ThemeData::font(size));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}
} // namespace

SerieExample::SerieExample(const QUrl& url, QWidget* parent)
    : QWidget(parent)
    , url_(url)
    , player_(new QMediaPlayer(this))
    , audio_(new QAudioOutput(this))
{
    // The theme is taken from the parent, because this widget is not yet in its final place while
    // it is being built.
    const ThemeData& theme = ThemeData::of(parent);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, nearWhite);
    setPalette(colours);
    // Strong focus lets keyPressEvent receive the page's keys without a click on a child first.
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, wi(8));
    layout->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, wi(4), wi(8), 0);
    top->addStretch(1);
    close_ = new VoIconButton(
        svgIcon(QStringLiteral(":/assets/icon/close.svg"), theme.appBarIcon), tr("关闭"), [this] { back(); }, this);
    top->addWidget(close_);
    layout->addLayout(top);

    // The picture, or in its place the player's error.
    auto* area = new QWidget(this);
    auto* stack = new QVBoxLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    video_ = new QVideoWidget(area);
    video_->setAspectRatioMode(Qt::KeepAspectRatio);
    error_ = label(QString(), 14, theme.error, area);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setMargin(wi(24));
    error_->hide();
    stack->addWidget(error_);
    stack->addWidget(video_);
    layout->addWidget(area, 1);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(wi(8), wi(4), wi(16), 0);
    controls->setSpacing(wi(8));
    play_ = new VoIconButton(
        svgIcon(QStringLiteral(":/assets/icon/play.svg"), theme.onSurface), tr("播放"), [this] { togglePlaying(); },
        this);
    slider_ = new QSlider(Qt::Horizontal, this);
    // The range stays empty until durationChanged gives the real length.
    slider_->setRange(0, 0);
    slider_->setAccessibleName(tr("播放进度"));
    // The label starts as 0:00 / 0:00, since timeText(0) gives 0:00.
    time_ = label(timeText(0) + QStringLiteral(" / ") + timeText(0), 12, theme.secondaryText, this);
    controls->addWidget(play_);
    controls->addWidget(slider_, 1);
    controls->addWidget(time_);
    layout->addLayout(controls);

    // Without any sound device the player would fail on the sound alone: the picture
    // plays silently instead.
    if (!QMediaDevices::audioOutputs().isEmpty())
        player_->setAudioOutput(audio_);
    player_->setVideoOutput(video_);
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        // Durations beyond INT_MAX ms (about 24.8 days) are clamped, because QSlider holds an int.
        slider_->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
        showTimes();
    });
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        // During a drag the slider keeps the place the person chose; only the time label follows
        // the player.
        if (!dragging_)
            slider_->setValue(int(std::min<qint64>(position, INT_MAX)));
        showTimes();
    });
    connect(slider_, &QSlider::sliderPressed, this, [this] { dragging_ = true; });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        dragging_ = false;
        // A drag seeks once, on release, to where the handle was let go.
        player_->setPosition(slider_->value());
    });
    // Clicks and keys on the slider move it without a drag.
    connect(slider_, &QSlider::actionTriggered, this, [this](int) {
        // A drag also triggers SliderMove actions; dragging_ holds those back until the release
        // seeks.
        if (!dragging_)
            player_->setPosition(slider_->sliderPosition());
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &SerieExample::showPlaying);
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        // NoError is ignored, so the error label only appears for a real failure.
        if (error == QMediaPlayer::NoError)
            return;
        // The first error says what went wrong; what follows is its consequence.
        if (error_->isHidden()) {
            error_->setText(text);
            error_->show();
            video_->hide();
        }
    });

    const QString scheme = url_.scheme().toLower();
    // A URL with no host or with any other scheme never reaches the player, and the constructor
    // returns with nothing playing.
    if (!url_.isValid() || url_.host().isEmpty() ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        error_->setText(tr("无法打开这个地址：%1").arg(url_.toDisplayString()));
        error_->show();
        video_->hide();
        return;
    }
    player_->setSource(url_);
    player_->play();
}

SerieExample::~SerieExample()
{
    // The stream closes before the output widget goes.
    player_->stop();
    // The output widget is detached before Qt deletes it as a child of this page.
    player_->setVideoOutput(nullptr);
}

void SerieExample::togglePlaying()
{
    // Paused and stopped both lead to play; only playing leads to pause.
    if (player_->playbackState() == QMediaPlayer::PlayingState)
        player_->pause();
    else
        player_->play();
}

QString SerieExample::timeText(qint64 ms)
{
    // Negative times count as 0. For example, 3725000 ms is 3725 s, which is 1 h 2 min 5 s and
    // shows as 1:02:05; 65000 ms shows as 1:05.
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds / 60 % 60;
    const QString secs = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(secs);
    return QStringLiteral("%1:%2").arg(minutes).arg(secs);
}

void SerieExample::showTimes()
{
    time_->setText(timeText(player_->position()) + QStringLiteral(" / ") + timeText(player_->duration()));
}

void SerieExample::showPlaying()
{
    const ThemeData& theme = ThemeData::of(this);
    const bool playing = player_->playbackState() == QMediaPlayer::PlayingState;
    // The icon, tooltip and accessible name follow the player's state, not the clicks, so a pause
    // caused by the player itself also shows here.
    play_->setIcon(
        svgIcon(playing ? QStringLiteral(":/assets/icon/pause.svg") : QStringLiteral(":/assets/icon/play.svg"),
                theme.onSurface));
    play_->setToolTip(playing ? tr("暂停") : tr("播放"));
    play_->setAccessibleName(play_->toolTip());
}

void SerieExample::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
        back();
        return;
    case Qt::Key_Space:
    case Qt::Key_MediaTogglePlayPause:
        togglePlaying();
        return;
    case Qt::Key_Left:
        if (event->modifiers() == Qt::AltModifier) {
            back();
            return;
        }
        // Skipping back is clamped at 0, so 3 s into the video skipping back lands at the start.
        player_->setPosition(std::max<qint64>(0, player_->position() - skipMs));
        return;
    case Qt::Key_Right:
        // Skipping forward is clamped at the duration; while the duration is still 0 this seeks to
        // 0.
        player_->setPosition(std::min(player_->duration(), player_->position() + skipMs));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SerieExample::back()
{
    // Pops this page from the navigator; the destructor then stops the stream.
    VoNavigator::pop(this);
}

} // namespace tolvane::gui
