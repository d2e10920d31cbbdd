// keelwright-gallery DIR: writes every generated picture and sound into DIR with an index.html.
#include <cstdio>

#include "assetsgen/Gallery.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: %s DIR\n", argc > 0 ? argv[0] : "keelwright-gallery");
        return 2;
    }
    const keelwright::GalleryReport report = keelwright::WriteGallery(argv[1]);
    if (!report.ok) {
        std::fprintf(stderr, "[Gallery] %s\n", report.error.c_str());
        return 1;
    }
    std::printf("%d pictures and %d sounds written to %s\n", report.images, report.sounds, argv[1]);
    return 0;
}
