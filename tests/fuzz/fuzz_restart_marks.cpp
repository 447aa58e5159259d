// Fuzzes the pending restart list edit: only whole delete pairs of the names go, the rest stays in order.
#include <stdint.h>
#include <string.h>

#include <string>

#include "os/restart_marks_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const char16_t Copy[] = u"C:\\P\\QORVEL4\\U.exe";
const char16_t Folder[] = u"C:\\P\\QORVEL4";
const char16_t* const Names[] = {Copy, Folder};

// Whether kept is what is left of list once some of its pieces are taken out: every unit of kept
// comes from list, in order.
bool Subsequence(const std::u16string& kept, const std::u16string& list)
{
    size_t at = 0;
    for (char16_t c : list) {
        if (at < kept.size() && kept[at] == c)
            at++;
    }
    return at == kept.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input's bytes as UTF-16 units; a byte 'c' or 'f' stands for the copy's or the folder's mark,
    // so that the names occur often.
    std::u16string list;
    for (size_t i = 0; i + 1 < size; i += 2) {
        if (data[i] == 'c')
            list += std::u16string(u"\\??\\") + Copy;
        else if (data[i] == 'f')
            list += std::u16string(u"\\??\\") + Folder;
        else
            list += (char16_t)(data[i] | (data[i + 1] << 8));
    }
    RestartMarksFound before = FindRestartMarks(list.data(), list.size(), Names, 2);
    std::u16string edited = list;
    size_t left = DropRestartDeletes(edited.empty() ? nullptr : &edited[0], edited.size(), Names, 2);
    Check(left <= list.size(), "the list never grows");
    edited.resize(left);
    Check(Subsequence(edited, list), "what stays is the list's own units, in order");
    RestartMarksFound after = FindRestartMarks(edited.data(), edited.size(), Names, 2);
    // Whole pairs go, so the pairs after them keep their places: nothing of the names is left to
    // drop, and the other marks of the names stay.
    Check(after.deletes == 0, "no delete of the names is left");
    Check(after.others == before.others, "other marks of the names are left as they were");
    Check((before.deletes == 0) == (left == list.size()), "something goes exactly when a delete of the names was there");
    std::u16string again = edited;
    Check(DropRestartDeletes(again.empty() ? nullptr : &again[0], again.size(), Names, 2) == edited.size(),
          "a second edit changes nothing");
    return 0;
}
