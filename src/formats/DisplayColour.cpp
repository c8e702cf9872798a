/*
 * Converts pixel rows from a picture's embedded colour profile to sRGB with lcms2. For() checks
 * the profile and builds a transform, or hands back the one it built last, and Apply() runs it
 * over the rows in parallel bands. Callers share ownership, so a transform that For() has since
 * replaced lives until its last user lets go.
 */
#include "DisplayColour.h"

#include "platform/Parallel.h"

#include <lcms2.h>
#include <mutex>
#include <vector>

namespace tavrix {

namespace {

struct TProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using TProfile = std::unique_ptr<void, TProfileCloser>;

} // namespace

std::shared_ptr<const TDisplayTransform> TDisplayTransform::For(std::span<const std::uint8_t> icc) {
    if (icc.empty()) return nullptr;
    static std::mutex lock;
    static std::vector<std::uint8_t> lastProfile;
    static std::shared_ptr<const TDisplayTransform> last;
    // Held while building too, so callers asking at once for the same new profile build it once.
    const std::lock_guard guard(lock);
    if (last && std::equal(icc.begin(), icc.end(), lastProfile.begin(), lastProfile.end()))
        return last;
    // lcms2 reports damaged profiles by returning nothing; its log would only go to
    // the terminal.
    cmsSetLogErrorHandler(nullptr);
    const TProfile source(cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size())));
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return nullptr;
    const TProfile screen(cmsCreate_sRGBProfile());
    // Without the cache, one transform serves every band's thread at once.
    cmsHTRANSFORM transform = cmsCreateTransform(source.get(), TYPE_BGR_8, screen.get(), TYPE_BGR_8,
                                                 INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    if (!transform) return nullptr;
    // Reached only on success: a rejected profile leaves the previous transform and its bytes
    // paired.
    last.reset(new TDisplayTransform(transform));
    lastProfile.assign(icc.begin(), icc.end());
    return last;
}

TDisplayTransform::~TDisplayTransform() {
    cmsDeleteTransform(transform);
}

void TDisplayTransform::Apply(std::uint8_t* rows, std::ptrdiff_t stride, int width,
                              int height) const {
    ForEachBand(height, DefaultBandRows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            // The offset is signed, so rows stored bottom up work with a negative stride and rows
            // at the top one.
            std::uint8_t* row = rows + y * stride;
            cmsDoTransform(transform, row, row, cmsUInt32Number(width));
        }
    });
}

} // namespace tavrix
