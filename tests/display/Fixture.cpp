/*
 * Sets up a launcher run for display tests. install writes version 1 settings, the game and a
 * policy granting the update right; serve builds a version 2 archive and starts two content
 * servers on one folder; env gives the launcher the display's environment plus that policy.
 * install has to come first, because serve and start both read variant_. updateWindow and barFill
 * read back what the display shows.
 */
#include "Fixture.h"

#include <cstdlib>

namespace display {

// The policy written here grants the update right; a fixture may write over the same file
// afterwards, as RightOnDisplay does.
void LauncherOnDisplay::install(Variant variant, bool admin)
{
    variant_ = variant;
    bool const mac = variant == Variant::MacOS;
    home_.writeSettings(1, admin);
    home_.installGame(mac, mac ? "Tarnholt - Vexmor.app" : "Tarnholt Vexmor.exe");
    e2e::WriteFile(home_.root() / "policy", "com.example.TarnholtVexmor.update allow\n");
}

void LauncherOnDisplay::serve(int bytes, int chunk, double delay, std::vector<std::string> const& more)
{
    bool const mac = variant_ == Variant::MacOS;
    std::string const script = e2e::GameScript("new", home_.started());
    std::vector<e2e::ZipEntry> entries;
    if (mac)
        entries = {{"Tarnholt - Vexmor.app/Contents/Info.plist", e2e::InfoPlist("Tarnholt - Vexmor")},
                   {"Tarnholt - Vexmor.app/Contents/MacOS/Tarnholt - Vexmor", script, 0755},
                   {"Tarnholt - Vexmor.app/Contents/Resources/data.bin", e2e::Noise(size_t(bytes))}};
    else
        entries = {{"Tarnholt Vexmor.exe", script, 0755}, {"data/levels.bin", e2e::Noise(size_t(bytes))}};
    // The archive's name follows the variant. Both servers serve this one folder, so either can
    // deliver it.
    e2e::MakeZip(content_ / (mac ? "tarnholt_mac.zip" : "tarnholt_win.zip"), entries);
    e2e::WriteFile(content_ / "version.txt", "2");
    // std::to_string prints six decimals, so a delay of 0.05 goes to the server as "0.050000".
    std::vector<std::string> options{"--chunk", std::to_string(chunk), "--delay", std::to_string(delay)};
    options.insert(options.end(), more.begin(), more.end());
    primary_ = std::make_unique<e2e::ContentServer>(e2e::kPrimaryPort, content_, options);
    secondary_ = std::make_unique<e2e::ContentServer>(e2e::kSecondaryPort, content_, options);
}

std::map<std::string, std::string> LauncherOnDisplay::env() const
{
    auto env = display_.environment();
    // The launcher reads its rules from the same policy file that install wrote.
    env["AUTHORIZATION_POLICY"] = (home_.root() / "policy").string();
    // The time64 tests' clock past 2038 reaches the launcher too.
    for (char const* name : {"LD_PRELOAD", "TARNHOLT_FAKE_NOW"})
        if (char const* value = std::getenv(name))
            env[name] = value;
    return env;
}

unsigned long LauncherOnDisplay::updateWindow()
{
    auto window = display_.waitForWindow(kUpdateTitle);
    if (!window) {
        ADD_FAILURE() << "the update window did not show";
        return 0;
    }
    return *window;
}

double LauncherOnDisplay::barFill(Image const& shot) const
{
    // The bar: 20,53 (452 by 20) in the content, below the menu bar. Its
    // fill is blue; the empty part is light.
    int const y = kMenuBarHeight + 53 + 10;
    int filled = 0, width = 0;
    // Columns 24 to 467, 444 in all, stay 4 pixels inside each end of the bar, which runs from 20
    // to 472, so its frame is not counted. width is therefore never zero.
    for (int x = 24; x < 20 + 452 - 4; ++x, ++width) {
        uint8_t const* p = shot.at(x, y);
        // A pixel counts as fill when it is strongly blue and has little red; green is not looked
        // at.
        if (p[2] > 150 && p[0] < 120)
            ++filled;
    }
    return double(filled) / width;
}

fs::path LauncherOnDisplay::screenshot(std::string const& name) const { return OutputFolder() / name; }

}
