#pragma once
// Photos as a phone writes them, made at test time: our encoder gives the pixels,
// exiv2's own writer adds EXIF (date taken, camera, lens, GPS, orientation 6 and a
// preview thumbnail), XMP, IPTC and a wide-gamut colour profile made by lcms2.
#include "WideGamutProfile.h"
#include "formats/PictureFiles.h"

#include <algorithm>
#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <string>
#include <vector>

namespace tavrix::test {

// The fields a gallery shows; the round trips check that each comes back as it was.
inline const std::vector<std::string>& KeptExifKeys() {
    static const std::vector<std::string> keys = {
        "Exif.Photo.DateTimeOriginal", "Exif.Image.Make",          "Exif.Image.Model",
        "Exif.Photo.LensModel",        "Exif.Photo.ExposureTime",  "Exif.Image.Artist",
        "Exif.Image.Copyright",        "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLongitude"};
    return keys;
}

struct TPhotoTags {
    std::string Make = "Lumenta";
    bool Thumbnail = true;
    bool Profile = true;
};

// Adds the metadata to the picture file at path with exiv2's own writer.
inline void AddPhotoMetadata(const std::string& path, const TPhotoTags& tags = {}) {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = std::uint16_t(6);
    exif["Exif.Photo.DateTimeOriginal"] = "2025:07:14 18:03:27";
    exif["Exif.Image.Make"] = tags.Make;
    exif["Exif.Image.Model"] = "LX-7";
    exif["Exif.Photo.LensModel"] = "4.2mm f/1.8";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Image.Artist"] = "Anna Verel";
    exif["Exif.Image.Copyright"] = "(c) Anna Verel";
    exif["Exif.Image.Software"] = "Camera 1.0";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "43/1 35/1 1234/100";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "39/1 43/1 5678/100";
    if (tags.Thumbnail) {
        TBitmap thumb(8, 8, pf24bit);
        const std::vector<std::uint8_t> jpeg = EncodePicture(TPictureFormat::Jpeg, thumb);
        Exiv2::ExifThumb(exif).setJpegThumbnail(jpeg.data(), long(jpeg.size()));
    }
    image->setExifData(exif);
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.subject"] = "holiday";
    xmp["Xmp.dc.format"] = "image/x-camera-raw"; // what the photo was before it was this file
    xmp["Xmp.tiff.Orientation"] = "6";
    xmp["Xmp.exif.GPSLatitude"] = "43,35.2N";
    xmp["Xmp.photoshop.City"] = "Москва";
    xmp["Xmp.photoshop.State"] = "Москва";
    xmp["Xmp.photoshop.Country"] = "Россия";
    xmp["Xmp.iptc.Location"] = "Красная площадь";
    xmp["Xmp.iptc.CountryCode"] = "RU";
    for (const char* shown : {"Xmp.iptcExt.LocationCreated", "Xmp.iptcExt.LocationShown"}) {
        // A bag of places, each a structure of names.
        Exiv2::XmpTextValue node;
        node.setXmpArrayType(Exiv2::XmpValue::xaBag);
        xmp.add(Exiv2::XmpKey(shown), &node);
        node.setXmpArrayType(Exiv2::XmpValue::xaNone);
        node.setXmpStruct();
        xmp.add(Exiv2::XmpKey(std::string(shown) + "[1]"), &node);
        xmp[std::string(shown) + "[1]/iptcExt:City"] = "Москва";
    }
    image->setXmpData(xmp);
    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Keywords"] = "sea";
    iptc["Iptc.Application2.City"] = "Sochi";
    iptc["Iptc.Application2.SubLocation"] = "Riviera";
    iptc["Iptc.Application2.ProvinceState"] = "Krasnodar";
    iptc["Iptc.Application2.CountryCode"] = "RUS";
    iptc["Iptc.Application2.CountryName"] = "Russia";
    image->setIptcData(iptc);
    if (tags.Profile) {
        const std::vector<std::uint8_t> icc = WideGamutProfile();
        Exiv2::DataBuf buffer(icc.data(), long(icc.size()));
        image->setIccProfile(buffer);
    }
    image->writeMetadata();
}

// The keys that name the place a photo was taken, by their beginnings: the GPS
// position and the names of the town, the region, the country and the spot.
inline const std::vector<std::string>& PlaceKeys() {
    static const std::vector<std::string> keys = {"Exif.GPSInfo.",
                                                  "Xmp.exif.GPS",
                                                  "Xmp.photoshop.City",
                                                  "Xmp.photoshop.State",
                                                  "Xmp.photoshop.Country",
                                                  "Xmp.iptc.Location",
                                                  "Xmp.iptc.CountryCode",
                                                  "Xmp.iptcExt.LocationCreated",
                                                  "Xmp.iptcExt.LocationShown",
                                                  "Iptc.Application2.City",
                                                  "Iptc.Application2.SubLocation",
                                                  "Iptc.Application2.ProvinceState",
                                                  "Iptc.Application2.CountryCode",
                                                  "Iptc.Application2.CountryName"};
    return keys;
}

// What exiv2 reads back from a file.
struct TReadBack {
    Exiv2::ExifData Exif;
    Exiv2::XmpData Xmp;
    Exiv2::IptcData Iptc;
    std::vector<std::uint8_t> Icc;
    // The value of an "Exif.", "Xmp." or "Iptc." key; empty when absent.
    std::string Value(const std::string& key) const {
        if (key.starts_with("Xmp.")) return Find(Xmp, Exiv2::XmpKey(key));
        if (key.starts_with("Iptc.")) return Find(Iptc, Exiv2::IptcKey(key));
        return Find(Exif, Exiv2::ExifKey(key));
    }
    // The keys of PlaceKeys found in the file, each once.
    std::vector<std::string> Places() const {
        std::vector<std::string> found;
        const auto look = [&found](const auto& data) {
            for (const auto& d : data)
                for (const std::string& place : PlaceKeys())
                    if (d.key().starts_with(place) &&
                        std::find(found.begin(), found.end(), place) == found.end())
                        found.push_back(place);
        };
        look(Exif), look(Xmp), look(Iptc);
        return found;
    }
    template <class TData, class TKey> static std::string Find(const TData& data, const TKey& key) {
        const auto found = std::find_if(data.begin(), data.end(),
                                        [&](const auto& d) { return d.key() == key.key(); });
        return found == data.end() ? std::string() : found->toString();
    }
};

inline TReadBack ReadBack(const std::string& path) {
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    TReadBack r{image->exifData(), image->xmpData(), image->iptcData(), {}};
    if (image->iccProfileDefined()) {
        const Exiv2::DataBuf* icc = image->iccProfile();
        r.Icc.assign(icc->pData_, icc->pData_ + icc->size_);
    }
    return r;
}

} // namespace tavrix::test
