#pragma once

#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QVideoWidget;

namespace tolvane {
class VoIconButton;
}

namespace tolvane::gui {

// The video page ("/video?url="): plays the file at url from the network as soon as it
// can, scaled to fit without cropping, under its controls (play and pause, a position
// slider, the time). What the player cannot play leaves the player's own error text.
class SerieExample final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SerieExample)

public:
    static constexpr qint64 skipMs = 10'000;

    explicit SerieExample(const QUrl& url, QWidget* parent = nullptr);
    ~SerieExample() override;

    QUrl url() const { return url_; }
    QMediaPlayer* player() const { return player_; }
    QVideoWidget* videoWidget() const { return video_; }
    VoIconButton* playButton() const { return play_; }
    QSlider* positionSlider() const { return slider_; }
    QLabel* timeLabel() const { return time_; }
    // Hidden unless the player failed; then it holds the player's error text.
    QLabel* errorLabel() const { return error_; }
    VoIconButton* closeButton() const { return close_; }

    void togglePlaying();
    // "m:ss", or "h:mm:ss" from an hour on.
    static QString timeText(qint64 ms);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void back();
    void showTimes();
    void showPlaying();

    QUrl url_;
    QMediaPlayer* player_;
    QAudioOutput* audio_;
    QVideoWidget* video_;
    VoIconButton* play_;
    QSlider* slider_;
    QLabel* time_;
    QLabel* error_;
    VoIconButton* close_;
    bool dragging_ = false;
};

} // namespace tolvane::gui
