#pragma once
#include "effects/Histogram.h"
#include "platform/Bitmap.h"

#include <QDockWidget>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;

namespace tavrix {

// The curves of a histogram: the luminance filled, red, green and blue drawn over it.
class THistogramChart : public QWidget {
public:
    explicit THistogramChart(QWidget* parent = nullptr);
    void Show(const THistogram* histogram, bool logarithmic);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const THistogram* histogram = nullptr;
    bool logarithmic = false;
};

// The "Гистограмма" panel beside the picture. It counts the whole picture off the
// GUI thread after every change and shows the newest count; a count that a newer
// change has overtaken is dropped unseen. While hidden it counts nothing.
class THistogramPanel : public QDockWidget {
    Q_OBJECT

public:
    explicit THistogramPanel(QWidget* parent = nullptr);
    ~THistogramPanel() override;

    // The picture the panel counts; it must outlive the panel.
    void SetPicture(const TBitmap* picture);
    // True while work on another thread may be changing the picture: a count asked
    // for meanwhile (the panel shown, moved) waits for the change that ends the work.
    std::function<bool()> PictureBusy;
    // The picture has changed: a new count starts from it as it is now.
    void PictureChanged();

    // The count on show, once one has arrived for the picture as it is.
    const THistogram* Shown() const { return shown ? &*shown : nullptr; }
    // Whether the count on show is the one of the newest change.
    bool UpToDate() const { return shown && shownRequest == request; }
    bool Logarithmic() const;
    void SetLogarithmic(bool on);

    THistogramChart* Chart = nullptr;
    QCheckBox* LogarithmicBox = nullptr;
    QLabel* ClippedLabel = nullptr; // the shares at 0 and at 255
    QLabel* SizeLabel = nullptr;    // the picture's size in pixels

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TLink;
    void Count();
    void Arrived(std::uint64_t id, THistogram histogram);
    void ShowNumbers();

    const TBitmap* picture = nullptr;
    std::shared_ptr<TLink> link;
    std::uint64_t request = 0;
    std::uint64_t shownRequest = 0;
    bool countWanted = true; // a change came while hidden
    std::optional<THistogram> shown;
    int width = 0, height = 0;
};

} // namespace tavrix
