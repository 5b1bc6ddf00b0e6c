// The floors under a bulk thumbnail run (velkor-tool render - -o DIR/), for bench/peers/thumbnails:
// what its parts cost alone, each printed as one result line ("NAME VALUE", milliseconds).
//
//   velkor_thumbnail_floors decode PLAYER...   decode-ms-per-model: the players' files loaded as
//       render chooses them (RosterEntryForPlayer), without drawing or encoding: body and weapon
//       through TModelInstance (every frame decoded), their skins through the picture loader;
//   velkor_thumbnail_floors encode PNG...      encode-ms-per-picture: the pictures (read back
//       first, untimed) encoded as render encodes them (EncodePNG, RGB, libpng's fast setting);
//       durable-write-ms-per-picture, batched-write-ms-per-picture and
//       cached-write-ms-per-picture: their bytes written into a scratch folder beside the first
//       picture as render -o writes one picture (TStagedFile, Durable: two fsync a picture), as
//       it writes a folder of them (Durable with a TFolderSync: one fsync a picture, one for the
//       folder at the end) and as a cache would (Cached: none).
#include "app/roster_file.h"
#include "bench/peers/measure.h"
#include "models/file_formats.h"
#include "models/md2.h"
#include "platform/bitmap.h"
#include "platform/picture.h"
#include "platform/png_writer.h"
#include "platform/staged_file.h"

#include <exception>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

int Decode(const std::vector<std::string>& players) {
    std::size_t frames = 0;
    const double seconds = peers::SecondsPerRun([&] {
        for (const std::string& player : players) {
            const TRosterEntry entry = RosterEntryForPlayer(player, true);
            const TModelInstance body(nullptr, entry.BodyModel());
            const TModelInstance weapon(nullptr, entry.WeaponModel());
            platform::TBitmap skin, weaponSkin;
            if (!entry.Skin.empty()) platform::LoadPicture(entry.BodySkin(), skin);
            platform::LoadPicture(entry.WeaponSkin(), weaponSkin);
            frames += static_cast<std::size_t>(body.FrameCount() + weapon.FrameCount());
        }
    });
    if (frames == 0) return 1; // keeps the loads observable
    peers::PrintResult("decode-ms-per-model", seconds * 1e3 / static_cast<double>(players.size()));
    return 0;
}

int Encode(const std::vector<std::string>& pictures) {
    struct TPicture {
        int Width = 0, Height = 0;
        std::vector<std::uint8_t> Rgb;
    };
    std::vector<TPicture> all;
    for (const std::string& name : pictures) {
        platform::TBitmap bitmap;
        platform::LoadPicture(name, bitmap);
        TPicture p{bitmap.Width(), bitmap.Height(), {}};
        for (int y = 0; y < p.Height; ++y)
            for (int x = 0; x < p.Width; ++x) {
                const std::uint32_t c = bitmap.PixelRGB(x, y);
                p.Rgb.insert(p.Rgb.end(),
                             {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                              static_cast<std::uint8_t>(c)});
            }
        all.push_back(std::move(p));
    }
    std::vector<std::vector<std::uint8_t>> files(all.size());
    const double seconds = peers::SecondsPerRun([&] {
        for (std::size_t i = 0; i < all.size(); ++i)
            files[i] =
                platform::EncodePNG("picture", all[i].Width, all[i].Height, all[i].Rgb.data(),
                                    all[i].Width * 3, 3, platform::TPngCompression::Fast);
    });
    const auto n = static_cast<double>(all.size());
    peers::PrintResult("encode-ms-per-picture", seconds * 1e3 / n);

    const fs::path scratch = fs::path(pictures[0]).parent_path() / "floors-scratch";
    fs::create_directories(scratch);
    struct TWrite {
        const char* Key;
        platform::TDurability Keep;
        bool Batched;
    };
    for (const TWrite& how : {TWrite{"durable-write-ms-per-picture", platform::TDurability::Durable,
                                     false},
                              TWrite{"batched-write-ms-per-picture", platform::TDurability::Durable,
                                     true},
                              TWrite{"cached-write-ms-per-picture", platform::TDurability::Cached,
                                     false}}) {
        const double write = peers::SecondsPerRun(
            [&] {
                platform::TFolderSync batch;
                for (std::size_t i = 0; i < files.size(); ++i) {
                    const std::string out = (scratch / (std::to_string(i) + ".png")).string();
                    platform::TStagedFile file(scratch.string(), out, how.Keep);
                    file.Write(files[i].data(), files[i].size());
                    if (how.Batched)
                        file.Replace(out, batch);
                    else
                        file.Replace(out);
                }
                batch.Sync();
            },
            0.5);
        peers::PrintResult(how.Key, write * 1e3 / n);
    }
    fs::remove_all(scratch);
    return 0;
}

} // namespace

int main(int argc, char** argv) try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 3 || (mode != "decode" && mode != "encode")) {
        std::fprintf(stderr, "usage: velkor_thumbnail_floors decode PLAYER... | encode PNG...\n");
        return 2;
    }
    RegisterFileFormats();
    const std::vector<std::string> names(argv + 2, argv + argc);
    return mode == "decode" ? Decode(names) : Encode(names);
} catch (const std::exception& e) {
    std::fprintf(stderr, "velkor_thumbnail_floors: %s\n", e.what());
    return 1;
}
