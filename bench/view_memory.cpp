// Peak memory of opening a photo and showing it, as the window does: the file read
// and decoded, the view's pyramid made and a frame drawn at fit. Prints the peak
// (VmHWM) beside the picture's own size and the target of 1.5 times the picture
// plus 64 MiB. Then four quarter turns and two undos through the document, each
// drawn as the window draws it, and the peak beside the target of 4 times the
// picture.
//
//   view_memory make WIDTH HEIGHT FILE.jpg   writes a photo-like JPEG to try
//   view_memory FILE.jpg                     opens it and reports
#include "app/PictureView.h"
#include "document/PictureDocument.h"
#include "formats/PictureFiles.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using namespace tavrix;

namespace {

long PeakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "make") == 0) {
        TBitmap b(std::stoi(argv[2]), std::stoi(argv[3]));
        for (int y = 0; y < b.Height(); ++y) {
            std::uint8_t* row = b.Row(y);
            for (int x = 0; x < b.Width(); ++x) {
                const int sx = x / 2, sy = y / 2;
                row[3 * x] = std::uint8_t(sx / 16 + ((sx * sy) >> 9 & 7));
                row[3 * x + 1] = std::uint8_t(sy / 12 + (sx >> 3 & 3));
                row[3 * x + 2] = std::uint8_t((sx + sy) / 28);
            }
        }
        WritePictureFile(TPictureFormat::Jpeg, b, argv[4]);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: view_memory FILE.jpg | view_memory make W H FILE.jpg\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long before = PeakKiB();
    TPictureDocument document;
    TBitmap& picture = document.Picture();
    picture = ReadPictureFile(TPictureFormat::Jpeg, argv[1]);
    const long afterRead = PeakKiB();
    // The document keeps the picture as opened for the before-and-after key only from
    // its first change on, after this.
    TPictureView view;
    view.resize(1280, 800);
    view.SetPicture(&picture);
    view.viewport()->grab();
    const double mib = 1024.0 * 1024.0;
    const double pictureMiB = double(picture.RowStride()) * picture.Height() / mib;
    const double peakMiB = PeakKiB() / 1024.0;
    std::printf("%d x %d (%.0f MP): picture %.0f MiB, view's levels %.0f MiB, peak %.0f MiB "
                "(%.0f MiB before opening, %.0f MiB after the read), target %.0f MiB\n",
                picture.Width(), picture.Height(), picture.Width() * double(picture.Height()) / 1e6,
                pictureMiB, double(view.Pyramid().OwnedBytes()) / mib, peakMiB, before / 1024.0,
                afterRead / 1024.0, 1.5 * pictureMiB + 64);

    const TEffectCommand& turn = *FindCommandById("rotate-right");
    const auto show = [&] {
        view.PictureChanged();
        view.viewport()->grab();
    };
    for (int i = 0; i < 4; ++i) {
        document.RunCommand(turn);
        show();
    }
    for (int i = 0; i < 2; ++i) {
        document.UndoLastEffect();
        show();
    }
    document.History().Store().WaitIdle();
    std::printf("four turns and two undos: peak %.0f MiB, history %.0f MiB of pictures, target "
                "%.0f MiB\n",
                PeakKiB() / 1024.0, double(document.History().Store().Figures().PictureBytes) / mib,
                4 * pictureMiB);
    return 0;
}
