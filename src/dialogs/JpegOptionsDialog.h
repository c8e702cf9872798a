#pragma once
#include "formats/JpegLossless.h"
#include "formats/Metadata.h"
#include "formats/PictureFiles.h"

#include <QDialog>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace tavrix {

class TWorkControl;

// "Параметры JPEG": the quality of a JPEG about to be written, with the size of the
// file it gives, and what of the photo's metadata goes along. The quality starts
// at the source's for a picture opened from a JPEG, so that a re-saved photo is
// neither bloated nor worse than it came; otherwise at the one last saved with (100
// the first time), which is remembered in the settings on "Сохранить", as is the
// choice to take out the place. The same dialog, titled "Параметры WebP", asks about a
// WebP file, whose quality 100 means lossless; each format remembers its own.
class TJpegOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // The file's size in bytes for some choices; called on a worker thread, under a
    // work control that the dialog cancels when it no longer needs the answer.
    using TSizeOf = std::function<std::size_t(const TSaveChoices&)>;

    // start: what the picture keeps of the JPEG it came from. When its blocks can be
    // moved exactly, "Сохранить без потерь (только повороты и обрезка)" is on and the
    // quality greyed; when only by trimming the edge, the dialog says so and offers
    // it, off, beside encoding anew.
    explicit TJpegOptionsDialog(TSizeOf sizeOf, QWidget* parent = nullptr,
                                TPictureFormat format = TPictureFormat::Jpeg,
                                const TJpegSaveStart& start = {});
    // Waits for the size being worked out, which reads the caller's picture.
    ~TJpegOptionsDialog() override;

    // Shows the dialog modally: the choices on "Сохранить", nothing on "Отмена".
    std::optional<TSaveChoices> Ask();

    TSaveChoices Choices() const;
    // The size the dialog shows and the choices it is for; nothing while it is
    // being worked out.
    std::optional<std::size_t> ShownSize() const { return shownSize; }

    QSlider* QualitySlider() const { return slider; }
    QSpinBox* QualityBox() const { return number; }
    QCheckBox* KeepMetadataBox() const { return keepBox; }
    QCheckBox* StripGpsBox() const { return gpsBox; }
    QLabel* SizeLabel() const { return sizeLabel; }
    QLabel* SourceQualityLabel() const { return sourceLabel; }
    QCheckBox* LosslessBox() const { return losslessBox; }
    QLabel* LosslessNote() const { return losslessNote; }
    QPushButton* SaveButton() const { return saveButton; }
    QPushButton* CancelButton() const { return cancelButton; }

    // The settings key of the remembered quality.
    static constexpr const char* QualityKey = "JpegOptions/Quality";
    static constexpr const char* WebpQualityKey = "WebpOptions/Quality";
    // One for every format: who takes the place out of one file wants it out of all.
    static constexpr const char* StripGpsKey = "SaveOptions/StripGps";

signals:
    // The size shown has changed to that of the present choices.
    void SizeShown();

private:
    void ChoicesChanged();
    void StartEstimate();
    void EstimateDone(const TSaveChoices& choices, std::optional<std::size_t> size);
    void StopEstimate();

    TSizeOf sizeOf;
    const char* qualityKey;
    QSlider* slider;
    QSpinBox* number;
    QCheckBox* keepBox;
    QCheckBox* gpsBox;
    QLabel* sizeLabel;
    QLabel* sourceLabel;
    QCheckBox* losslessBox;
    QLabel* losslessNote;
    bool losslessExact = false;
    QPushButton* saveButton;
    QPushButton* cancelButton;
    std::thread worker;
    std::shared_ptr<TWorkControl> control;
    bool busy = false;
    std::optional<std::size_t> shownSize;
};

} // namespace tavrix
