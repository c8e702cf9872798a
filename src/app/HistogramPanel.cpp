#include "HistogramPanel.h"

#include "platform/Errors.h"
#include "platform/Parallel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavrix {

namespace {

const QString LogarithmicKey = QStringLiteral("Histogram/Logarithmic");

QString Percent(double share) {
    return QLocale(QLocale::Russian).toString(share * 100, 'f', 2) + QStringLiteral(" %");
}

} // namespace

THistogramChart::THistogramChart(QWidget* parent) : QWidget(parent) {
    setMinimumSize(258, 130);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void THistogramChart::Show(const THistogram* shown, bool logarithmicScale) {
    histogram = shown;
    logarithmic = logarithmicScale;
    update();
}

void THistogramChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(32, 32, 32));
    if (!histogram || histogram->Pixels == 0) return;
    // One scale for the four curves, so that they can be compared; the ends are
    // left out of it, since a picture clipped at black or white would otherwise
    // flatten everything else.
    std::uint64_t highest = 1;
    for (const TValueCounts& counts : histogram->Counts)
        highest = std::max(highest, *std::max_element(counts.begin() + 1, counts.end() - 1));
    const double w = width() - 1, h = height() - 1;
    const auto level = [&](std::uint64_t count) {
        const double v = logarithmic ? std::log1p(double(count)) / std::log1p(double(highest))
                                     : double(count) / double(highest);
        return h - std::min(1.0, v) * h;
    };
    const auto curve = [&](THistogramChannel channel) {
        QPainterPath path;
        const TValueCounts& counts = (*histogram)[channel];
        for (int i = 0; i < 256; ++i) {
            const QPointF at(i * w / 255, level(counts[std::size_t(i)]));
            if (i == 0)
                path.moveTo(at);
            else
                path.lineTo(at);
        }
        return path;
    };
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath luminance = curve(THistogramChannel::Luminance);
    luminance.lineTo(w, h);
    luminance.lineTo(0, h);
    luminance.closeSubpath();
    painter.fillPath(luminance, QColor(170, 170, 170));
    const std::pair<THistogramChannel, QColor> channels[] = {
        {THistogramChannel::Red, QColor(235, 60, 60)},
        {THistogramChannel::Green, QColor(60, 200, 60)},
        {THistogramChannel::Blue, QColor(80, 120, 255)},
    };
    for (const auto& [channel, colour] : channels) {
        painter.setPen(QPen(colour, 1));
        painter.drawPath(curve(channel));
    }
}

// What the counting thread and the panel share: the thread posts its count only
// while the panel is there to take it.
struct THistogramPanel::TLink {
    std::mutex Mutex;
    THistogramPanel* Panel = nullptr;
    // The count under way, stopped when a newer change makes it stale.
    std::shared_ptr<TWorkControl> Control;
};

THistogramPanel::THistogramPanel(QWidget* parent)
    : QDockWidget(QStringLiteral("Гистограмма"), parent), link(std::make_shared<TLink>()) {
    setObjectName(QStringLiteral("HistogramPanel"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    link->Panel = this;
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    Chart = new THistogramChart(body);
    LogarithmicBox = new QCheckBox(QStringLiteral("Логарифмическая шкала"), body);
    LogarithmicBox->setObjectName(QStringLiteral("LogarithmicBox"));
    LogarithmicBox->setChecked(QSettings().value(LogarithmicKey, false).toBool());
    ClippedLabel = new QLabel(body);
    ClippedLabel->setObjectName(QStringLiteral("ClippedLabel"));
    SizeLabel = new QLabel(body);
    SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    column->addWidget(Chart);
    column->addWidget(LogarithmicBox);
    column->addWidget(ClippedLabel);
    column->addWidget(SizeLabel);
    column->addStretch(1);
    setWidget(body);
    connect(LogarithmicBox, &QCheckBox::toggled, this, [this](bool on) {
        QSettings().setValue(LogarithmicKey, on);
        Chart->Show(Shown(), on);
    });
    ShowNumbers();
}

THistogramPanel::~THistogramPanel() {
    const std::lock_guard lock(link->Mutex);
    link->Panel = nullptr;
    if (link->Control) link->Control->Cancel();
}

void THistogramPanel::SetPicture(const TBitmap* counted) {
    picture = counted;
    PictureChanged();
}

bool THistogramPanel::Logarithmic() const {
    return LogarithmicBox->isChecked();
}

void THistogramPanel::SetLogarithmic(bool on) {
    LogarithmicBox->setChecked(on);
}

void THistogramPanel::PictureChanged() {
    ++request;
    countWanted = true;
    if (isVisible()) Count();
}

void THistogramPanel::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    if (countWanted) Count();
}

void THistogramPanel::Count() {
    if (PictureBusy && PictureBusy()) return;
    countWanted = false;
    width = picture ? picture->Width() : 0;
    height = picture ? picture->Height() : 0;
    if (!picture || picture->Empty()) {
        shown.reset();
        shownRequest = request;
        Chart->Show(nullptr, Logarithmic());
        ShowNumbers();
        return;
    }
    // The count works on a copy: the next command may change the picture's rows on
    // another thread while the count still runs. A copy costs about what the count
    // does; both are a few milliseconds for a photo.
    auto copy = std::make_shared<const TBitmap>(*picture);
    auto control = std::make_shared<TWorkControl>();
    {
        const std::lock_guard lock(link->Mutex);
        if (link->Control) link->Control->Cancel();
        link->Control = control;
    }
    RunOnBackgroundLane([link = link, copy, control, id = request] {
        try {
            const TWorkScope scope(control.get());
            THistogram counted = ComputeHistogram(*copy);
            const std::lock_guard lock(link->Mutex);
            if (!link->Panel || control->Cancelled()) return;
            QMetaObject::invokeMethod(
                link->Panel,
                [panel = link->Panel, id, counted = std::move(counted)] {
                    panel->Arrived(id, counted);
                },
                Qt::QueuedConnection);
        } catch (...) {
            // Stopped by a newer change, or out of memory: the panel keeps what it
            // shows until a count gets through.
        }
    });
}

void THistogramPanel::Arrived(std::uint64_t id, THistogram histogram) {
    if (id != request) return; // a newer change has its own count coming
    shown = std::move(histogram);
    shownRequest = id;
    Chart->Show(&*shown, Logarithmic());
    ShowNumbers();
}

void THistogramPanel::ShowNumbers() {
    if (!shown) {
        ClippedLabel->setText(QStringLiteral("Нет картинки"));
        SizeLabel->clear();
        return;
    }
    const THistogramChannel y = THistogramChannel::Luminance;
    ClippedLabel->setText(QStringLiteral("В 0: ") + Percent(shown->ClippedLow(y)) +
                          QStringLiteral("   в 255: ") + Percent(shown->ClippedHigh(y)));
    SizeLabel->setText(QString::number(width) + QStringLiteral(" × ") + QString::number(height) +
                       QStringLiteral(" точек"));
}

} // namespace tavrix
