#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace tolvane {
class VoIconButton;
}

namespace tolvane::gui {

// The top bar of a page: the back button at the left, then the title.
class TitleBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TitleBar)

public:
    TitleBar(const QString& title, double titleSize, std::function<void()> onBack, QWidget* parent = nullptr);

    VoIconButton* backButton() const { return back_; }
    QLabel* title() const { return title_; }

private:
    VoIconButton* back_;
    QLabel* title_;
};

} // namespace tolvane::gui
