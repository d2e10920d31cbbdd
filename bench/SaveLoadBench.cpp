// Start-up cost of a large profile: reading, checking and repairing a save that owns 200,000 skins
// (a tenth of them repeated), as SaveService::Load does before the first screen.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "content/ContentDatabase.h"
#include "profile/SaveService.h"

namespace keelwright {
namespace {

std::string LargeSave(int skins) {
    SaveData d = SaveData::NewProfile();
    d.ownedSkins.clear();
    for (int i = 0; i < skins; ++i) d.ownedSkins.push_back("skin_" + std::to_string(i % 10 == 9 ? i - 1 : i));
    return d.ToJsonText();
}

void BM_LoadSaveWithOwnedSkins(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("kw_bench_save_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    setenv("KEELWRIGHT_DATA_DIR", folder.c_str(), 1);
    ContentDatabase::Load();
    const std::string text = LargeSave(static_cast<int>(state.range(0)));
    const auto file = folder / "keelwright_save.json";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(folder / "keelwright_save.json.bak");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        SaveService::Unload();
        state.ResumeTiming();
        SaveService::Load();
        benchmark::DoNotOptimize(SaveService::Data().ownedSkins.size());
    }
    SaveService::Unload();
    std::filesystem::remove_all(folder);
    unsetenv("KEELWRIGHT_DATA_DIR");
}
BENCHMARK(BM_LoadSaveWithOwnedSkins)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace keelwright
