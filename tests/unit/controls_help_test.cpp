// The help panel's rows (F1) and the README's controls table list the same inputs, in the same
// order, so that neither forgets a control the other has.
#include "app/help_panel.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The first cell of every row of the README's table under "## Controls".
std::vector<std::string> ReadmeControls() {
    std::ifstream in(std::filesystem::path(VELKOR_SOURCE_DIR) / "README.md");
    std::vector<std::string> inputs;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Controls";
        if (!inSection || line.rfind("| ", 0) != 0) continue;
        const std::string cell = line.substr(2, line.find(" |", 2) - 2);
        if (cell != "Input" && cell.find("---") == std::string::npos) inputs.push_back(cell);
    }
    return inputs;
}

TEST(ControlsHelp, TheHelpPanelAndTheReadmeListTheSameControls) {
    std::vector<std::string> help;
    for (const THelpRow& row : ControlsHelp)
        help.emplace_back(row.Input);
    EXPECT_EQ(help, ReadmeControls());
    for (const char* key :
         {"F1", "F2 / Shift+F2", "F3 / Shift+F3", "F4 / Shift+F4", "F5", "F6", "F7 / F8",
          "Shift+F7 / Shift+F8", "F9", "Shift+F9", "F10 / Shift+F10", "F11", "Shift+F11", "F12",
          "Shift+F12", "mouse wheel", "files dropped on the window"})
        EXPECT_NE(std::find(help.begin(), help.end(), key), help.end()) << key;
}

} // namespace
