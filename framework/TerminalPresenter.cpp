/*
 * Implements the terminal presenter and holds the process-wide presenter, a TerminalPresenter made
 * on first use until SetPresenter replaces it. The presenter tracks the most recently shown
 * window; change, close and retry calls about any other window do nothing. Each redraw rebuilds
 * the whole status line from that window's labels, progress bars and countdown text.
 */
#include "Presenter.h"

#include "Controls.h"
#include "RetryCountdown.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace fw {

namespace {

// Message boxes and the beep go to standard error. When standard error is a
// terminal, the visible window is drawn as one status line (title, label and
// a progress bar) that is redrawn in place; while the window waits to try
// again, the line says so and counts the seconds down.
class TerminalPresenter final : public Presenter {
    using Clock = std::chrono::steady_clock;

public:
    // Only when standard error is a terminal does redraw draw anything.
    TerminalPresenter() : interactive_(isatty(STDERR_FILENO) == 1) {}

    void messageBox(std::string_view text) override
    {
        // The status line is wiped first so the message starts at column 0, then redrawn beneath
        // it; line breaks become spaces so the message stays one line.
        clearLine();
        std::string line(text);
        for (char& c : line)
            if (c == '\n' || c == '\r')
                c = ' ';
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        redraw();
    }

    void beep() override
    {
        std::fputc('\a', stderr);
        std::fflush(stderr);
    }

    void windowShown(Window& window) override
    {
        // A newly shown window starts without the previous window's countdown.
        if (&window != shown_)
            countdown_.set(std::nullopt);
        shown_ = &window;
        redraw();
    }

    void windowChanged(Window& window) override
    {
        if (&window == shown_)
            redraw();
    }

    void windowClosed(Window& window) override
    {
        if (&window != shown_)
            return;
        countdown_.set(std::nullopt);
        clearLine();
        shown_ = nullptr;
    }

    void retryPending(Window& window, std::optional<Clock::time_point> at) override
    {
        if (&window != shown_)
            return;
        // A line nobody sees needs no countdown.
        countdown_.set(interactive_ ? at : std::nullopt);
    }

    void finish() override
    {
        // The countdown must not outlive the loop it waits on.
        countdown_.set(std::nullopt);
        clearLine();
    }

private:
    void redraw()
    {
        if (!interactive_ || !shown_)
            return;
        std::string line = shown_->Title().str();
        for (Ref<Object> const& c : shown_->controls()) {
            if (auto* label = dynamic_cast<Label*>(c.get()))
                line += "  " + label->Text().str();
        }
        for (Ref<Object> const& c : shown_->controls()) {
            auto* bar = dynamic_cast<ProgressBar*>(c.get());
            // A bar with Maximum 0 or below is skipped, which also keeps the division below from
            // dividing by zero.
            if (!bar || bar->Maximum() <= 0)
                continue;
            double fraction = static_cast<double>(bar->Value()) / bar->Maximum();
            fraction = std::clamp(fraction, 0.0, 1.0);
            int const width = 30;
            // Example: Value 45 of Maximum 60 gives 0.75, so lround(22.5) fills 23 of 30 cells,
            // and the bar reads 75%.
            int filled = static_cast<int>(std::lround(fraction * width));
            line += "  [" + std::string(static_cast<size_t>(filled), '#') +
                    std::string(static_cast<size_t>(width - filled), ' ') + "] " +
                    std::to_string(static_cast<int>(std::lround(fraction * 100))) + "%";
        }
        if (std::string const note = countdown_.text(); !note.empty())
            line += "  " + note;
        // Skipping an unchanged line keeps repeated calls that change nothing from rewriting the
        // terminal.
        if (line == last_)
            return;
        last_ = line;
        // \r returns to column 0 and ESC[K erases to the end of the line, so the line is
        // overwritten in place with no newline.
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

    void clearLine()
    {
        if (!drawn_)
            return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        drawn_ = false;
        // Forgetting the last line makes the next redraw draw even identical text.
        last_.clear();
    }

    bool interactive_;
    bool drawn_ = false;
    Window* shown_ = nullptr;
    std::string last_;
    // The countdown calls redraw when it updates; being declared last, it is made after, and
    // destroyed before, the fields redraw reads.
    RetryCountdown countdown_{[this] { redraw(); }};
};

std::unique_ptr<Presenter>& presenter()
{
    static std::unique_ptr<Presenter> p = MakeTerminalPresenter();
    return p;
}

}

std::unique_ptr<Presenter> MakeTerminalPresenter() { return std::make_unique<TerminalPresenter>(); }

Presenter& CurrentPresenter() { return *presenter(); }

// Assigning the new presenter destroys the one it replaces.
void SetPresenter(std::unique_ptr<Presenter> p) { presenter() = std::move(p); }

}
