// Writes a table of modules with the version blocks a machine may hold into a folder, and prints
// the version code the installer reads from each (tests/payload_folder/version_agreement.py holds
// the payload check to the same answers).
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "os/door.h"
#include "placement/placement.h"
#include "placement_bench.h"
#include "shell/install_log.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: module_version_probe FOLDER\n");
        return 2;
    }
    struct Row {
        const char* name;
        VersionFixture version;
    };
    std::vector<Row> rows;
    rows.push_back({"good", ModuleVersion("4.95")});
    rows.push_back({"older", ModuleVersion("4.94")});
    rows.push_back({"later_letter", ModuleVersion("4.95a")});
    // A Comments text this long makes the block larger than 16,384 bytes, with the strings the
    // version is read from behind it.
    VersionFixture comments = ModuleVersion("4.95");
    comments.tables[0].values.insert(comments.tables[0].values.begin(), {"Comments", std::string(12000, 'c')});
    rows.push_back({"long_comments", comments});
    VersionFixture olderComments = ModuleVersion("4.94");
    olderComments.tables[0].values.insert(olderComments.tables[0].values.begin(), {"Comments", std::string(12000, 'c')});
    rows.push_back({"long_comments_older", olderComments});
    VersionFixture american = ModuleVersion("4.95");
    american.translations = {{0x0409, 0x04b0}};
    american.tables[0].language = 0x0409;
    american.tables[0].codePage = 0x04b0;
    rows.push_back({"other_translation", american});
    VersionFixture second = ModuleVersion("4.95");
    second.translations = {{0x0409, 0x04b0}, {0x0809, 0x04e4}};
    second.tables.insert(second.tables.begin(), {0x0409, 0x04b0, {{"OriginalFilename", "Other.dll"}, {"ProductVersion", "4.95"}}});
    rows.push_back({"second_translation", second});
    VersionFixture other = ModuleVersion("4.95");
    other.tables[0].values[0].second = "Other.dll";
    rows.push_back({"other_product", other});
    VersionFixture lower = ModuleVersion("4.95");
    lower.tables[0].values[0].second = "qorvel4";
    rows.push_back({"lower_case_name", lower});
    VersionFixture unlisted = ModuleVersion("4.95");
    unlisted.translations = {{0x0409, 0x04b0}};
    rows.push_back({"unlisted_translation", unlisted});

    for (const Row& row : rows) {
        std::string path = std::string(argv[1]) + "\\" + row.name + ".dll";
        if (!WriteVersionedPe(path, row.version)) {
            fprintf(stderr, "module_version_probe: cannot write %s\n", path.c_str());
            return 1;
        }
        StartInstallLog("%s", "");
        PinnedRoot pinned = PinRoot(argv[1]);
        printf("%s %08x\n", row.name, ReadModuleVersionCode(pinned, path.c_str()));
    }
    return 0;
}
