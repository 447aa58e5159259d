// The door's answer to each of its intents on each thing a name below a pinned root can be, row by row.
#include <gtest/gtest.h>

#include <ctype.h>
#include <string.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "bench.h"
#include "os/door.h"
#include "os/file_ops.h"
#include "placement_bench.h"

namespace {

// A grid of intents and plants is run as one parameterized test. For each row the test builds the
// plant below Root, records the trees of Root and Outside, pins Root, lets Attempt call the door,
// and then compares the answer and both trees. From turns the door's result into a Got, so that
// answers of different calls can be held against one expected value. The plant has to stand, and a
// holder has to hold it, before the first trees are taken; otherwise the planting itself would
// count as a change. The fixture shares one folder tree on disk between rows, and clears it before
// and after each.
const std::string Base = "C:\\doortable";
// Built from Base, which has to stay defined above it: globals of one file are initialized in the
// order they are written, and the reverse order would read a string not yet made.
const std::string Root = Base + "\\root";
const std::string Outside = Base + "\\outside";

// What stands under the name an intent is given.
enum class Plant {
    PlainFile,              // the control row of the file intents
    EmptyFolder,            // the control row of the folder intents
    LinkToOutsideFile,      // a symbolic link to a file outside the root
    LinkToOutsideFolder,    // a junction or symbolic link to an empty folder outside the root
    LinkToNowhere,          // a symbolic link whose target outside the root is not there
    LinkedFolderOnTheWay,   // the folder that holds the name is a link to a folder outside
    HardLink,               // a second name of a file outside the root
    MissingFile,            // its folder is there, the name is not
    MissingFolderOnTheWay,  // the folder that would hold it is not there
    ReadOnlyFile,
    HeldFile,               // open in another process that shares nothing
};

// The text also becomes part of the test's name, where TestNameOf turns all but letters and digits
// into underscores. Two plants therefore need texts that still differ after that, since GoogleTest
// wants the names in a suite to be unique.
const char* PlantName(Plant plant)
{
    // There is no default case, so a compiler that warns of unhandled enumerators can point out a
    // plant added without a text. The question mark below is for a value outside the enumeration.
    switch (plant) {
    case Plant::PlainFile: return "a plain file";
    case Plant::EmptyFolder: return "an empty folder";
    case Plant::LinkToOutsideFile: return "a link to a file outside the root";
    case Plant::LinkToOutsideFolder: return "a link to a folder outside the root";
    case Plant::LinkToNowhere: return "a link that leads nowhere";
    case Plant::LinkedFolderOnTheWay: return "a linked folder on the way";
    case Plant::HardLink: return "a hard link (a file of two names)";
    case Plant::MissingFile: return "a missing file";
    case Plant::MissingFolderOnTheWay: return "a missing folder on the way";
    case Plant::ReadOnlyFile: return "a read-only file";
    case Plant::HeldFile: return "a file held open without sharing";
    }
    return "?";
}

// A new intent needs a case in IntentName and in Attempt, and a row for each plant in Rows.
// Nothing checks that the table covers every pair, so a pair left out is simply not run.
enum class Intent {
    Look,
    OpenToRead,
    OpenToReadAndDelete,  // the open, then the delete through its handle
    Replace,
    UserFileEdit,
    UserFileEditOrCreate,
    UserFileRead,
    ReplaceUserFile,  // opened to edit and written anew, or made where its folder has no such file
    HoldFolder,
    HoldOrCreateFolder,
    Delete,
    RemoveEmptyFolder,
    MarkForDeletionAtRestart,
    ReadBack,
};

// Bound by the same rule as PlantName: the text goes into the test's name, so it has to stay
// distinct once its spaces and apostrophes have become underscores.
const char* IntentName(Intent intent)
{
    switch (intent) {
    case Intent::Look: return "look";
    case Intent::OpenToRead: return "open to read";
    case Intent::OpenToReadAndDelete: return "open to read and delete";
    case Intent::Replace: return "replace";
    case Intent::UserFileEdit: return "a user's file opened to edit";
    case Intent::UserFileEditOrCreate: return "a user's file opened to edit or made";
    case Intent::UserFileRead: return "a user's file opened to read";
    case Intent::ReplaceUserFile: return "replace a user's file";
    case Intent::HoldFolder: return "hold a folder";
    case Intent::HoldOrCreateFolder: return "hold or create a folder";
    case Intent::Delete: return "delete";
    case Intent::RemoveEmptyFolder: return "remove an empty folder";
    case Intent::MarkForDeletionAtRestart: return "mark for deletion at restart";
    case Intent::ReadBack: return "read back";
    }
    return "?";
}

// The door's answer, in one form for every intent. Changed is the read-back's own: not the bytes
// it was given, or not plainly that file.
enum class Answer { Done, Missing, LinkRefused, MoreThanOneName, Changed, Failed };

const char* AnswerName(Answer answer)
{
    switch (answer) {
    case Answer::Done: return "done";
    case Answer::Missing: return "missing";
    case Answer::LinkRefused: return "a link refused";
    case Answer::MoreThanOneName: return "more than one name";
    case Answer::Changed: return "changed";
    case Answer::Failed: return "failed";
    }
    return "?";
}

// An answer with the Windows error that belongs to it. For the other answers the error carries no
// meaning, and the constants below set it to 0.
struct Got {
    Answer answer;
    DWORD error;  // for Missing (which part is not there) and Failed
};

// The error counts only where the answer is Failed or Missing. So Missing with error 2 is not
// equal to Missing with error 3, while Done with 0 equals Done with 5. Testing a.answer is enough,
// because the first comparison has already shown b.answer to be the same.
bool operator==(const Got& a, const Got& b)
{
    return a.answer == b.answer && ((a.answer != Answer::Failed && a.answer != Answer::Missing) || a.error == b.error);
}

// Shows the error under the same condition as the comparison uses it, so two values that differ
// also read differently in a failure message: "missing with error 2" against "missing with error
// 3".
std::string Describe(const Got& got)
{
    std::string text = AnswerName(got.answer);
    if (got.answer == Answer::Failed || got.answer == Answer::Missing)
        text += " with error " + std::to_string(got.error);
    return text;
}

const Got Done = {Answer::Done, 0};
// Intents that tell a file from a path not found say which; the others say only the file.
const Got Missing = {Answer::Missing, ERROR_FILE_NOT_FOUND};
// Error 3, where Missing above has error 2. For Root\gone\thing a look or a delete is expected to
// answer Missing, but a replace or a hold this one, so swapping the two in a row makes that row
// fail.
const Got MissingOnTheWay = {Answer::Missing, ERROR_PATH_NOT_FOUND};
const Got LinkRefused = {Answer::LinkRefused, 0};
const Got MoreThanOneName = {Answer::MoreThanOneName, 0};
// No row expects this answer. From gives it when a result has otherBytes set, and the row then
// fails with "changed" in its message in place of a bare error.
const Got Changed = {Answer::Changed, 0};
// A function, not a constant, because the error is part of what a row expects: a held file should
// fail with ERROR_SHARING_VIOLATION, a folder opened as a file with ERROR_DIRECTORY or
// ERROR_ACCESS_DENIED, depending on the intent.
Got Failed(DWORD error)
{
    return {Answer::Failed, error};
}

struct Row {
    Intent intent;
    Plant plant;
    Got expected;
};

// Gives for example "intent look on a plain file". The trace, the skip messages and the failure
// messages all use it, so a row can be found by the same words in each.
std::string RowName(const Row& row)
{
    return std::string("intent ") + IntentName(row.intent) + " on " + PlantName(row.plant);
}

// How GoogleTest names a row in its own lines.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << RowName(row) << ", expected " << Describe(row.expected);
}

// Each place has a text of its own, so bytes read from the wrong place cannot pass for the right
// ones. The arrays end in a zero that is not part of the file's bytes, which is why the length of
// NewBytes is taken with strlen.
const char PlantedBytes[] = "planted bytes";
const char TargetBytes[] = "the link's target";
const char BehindTheLink[] = "behind the linked folder";
const char OtherNameBytes[] = "the other name's bytes";
const char NewBytes[] = "new bytes";

// The path an intent is given for the plant.
std::string PathFor(Plant plant)
{
    // The folder way is planted as a link and the folder gone is not made at all. The other plants
    // share the one name Root\thing, which works because each row starts from an empty Root.
    switch (plant) {
    case Plant::LinkedFolderOnTheWay: return Root + "\\way\\thing";
    case Plant::MissingFolderOnTheWay: return Root + "\\gone\\thing";
    default: return Root + "\\thing";
    }
}

// The bytes the name holds as planted (the read-back's expectation).
std::string BytesAt(Plant plant)
{
    // The default also serves plants that hold no bytes, such as a folder or a missing file. There
    // it is merely what the read-back is given to compare with, and the expected answer comes
    // before any comparison could succeed.
    switch (plant) {
    case Plant::LinkToOutsideFile: return TargetBytes;
    case Plant::LinkedFolderOnTheWay: return BehindTheLink;
    case Plant::HardLink: return OtherNameBytes;
    default: return PlantedBytes;
    }
}

// A folder's whole tree as it stands: each name with its attributes and, for a file, its bytes. A
// link is recorded by its name and attributes and not gone into.
typedef std::map<std::string, std::string> Tree;

// Calls itself for each real subfolder, with prefix growing by that folder's name and a backslash.
// The file thing in Outside\folder is thus recorded under "folder\thing", relative to the folder
// the recording began at, and the folder itself under "folder\".
void Record(const std::string& folder, const std::string& prefix, Tree* tree)
{
    WIN32_FIND_DATAA found;
    HANDLE listing = FindFirstFileA((folder + "\\*").c_str(), &found);
    // A folder that cannot be listed adds nothing and reports nothing, so at the top a folder that
    // is gone gives the same empty tree as an empty one. A subfolder still has its own entry,
    // written by the caller.
    if (listing == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        // Both entries have to be passed over: going into "." would list the same folder without
        // end, and ".." would climb out of the tree being recorded.
        if (name == "." || name == "..")
            continue;
        std::string full = folder + "\\" + name;
        std::string facts = "attributes " + std::to_string(found.dwFileAttributes);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            (*tree)[prefix + name + "\\"] = facts;
            // A folder link has the directory attribute as well as the reparse one. Following it
            // would mix what stands outside into the tree of Root, and a link back to a parent
            // would never end.
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                Record(full, prefix + name + "\\", tree);
        } else {
            (*tree)[prefix + name] = facts + ", bytes \"" + ReadFileText(full) + "\"";
        }
    } while (FindNextFileA(listing, &found));
    FindClose(listing);
}

// The folder itself gets no entry, so a change of its own attributes does not show; only what lies
// below it is compared.
Tree TreeOf(const std::string& folder)
{
    Tree tree;
    Record(folder, "", &tree);
    return tree;
}

// The map keeps its names sorted, so equal trees give equal text whatever order the system listed
// them in. The trees are compared as this text so that a failure prints both in full, one name to
// a line.
std::string Show(const Tree& tree)
{
    std::string text;
    for (const auto& entry : tree)
        text += "  " + entry.first + ": " + entry.second + "\n";
    return text;
}

// The outside of the root, the same for every row: the targets of the links and the other name.
void PlantOutside()
{
    // Outside has been removed with Base by now and is not made separately, so this relies on
    // MakeFolder making missing parents.
    MakeFolder(Outside + "\\empty");
    MakeFolder(Outside + "\\folder");
    WriteFileText(Outside + "\\target", TargetBytes);
    // Has to be called thing, as PathFor asks for Root\way\thing: once way is a link to this
    // folder, that path leads here.
    WriteFileText(Outside + "\\folder\\thing", BehindTheLink);
    WriteFileText(Outside + "\\other", OtherNameBytes);
}

// A link whose target is not there: made to a file outside the root, which is then deleted.
void PlantNowhereLink(const std::string& link)
{
    WriteFileText(Outside + "\\nowhere", "soon gone");
    PlantSymbolicLink(link, Outside + "\\nowhere");
    // A failed assertion leaves this helper alone, not the test that called it; the test looks for
    // it with HasFatalFailure after planting. The deletion also comes before the first tree of
    // Outside is taken, so it does not count as a change.
    ASSERT_TRUE(DeleteFileA((Outside + "\\nowhere").c_str())) << GetLastError();
}

// The door's result in the table's words; a read-back of other bytes is the read-back's own answer.
Got From(const DoorResult& result)
{
    // Looked at before the outcome, so differing bytes give Changed whatever outcome came with
    // them.
    if (result.otherBytes)
        return Changed;
    // Missing keeps the error the door gave, because rows tell 2 from 3. The refusals drop theirs,
    // since the comparison ignores it. Failed leaves the switch for the return below, which also
    // takes any outcome not listed.
    switch (result.outcome) {
    case DoorOutcome::Done: return Done;
    case DoorOutcome::Missing: return {Answer::Missing, result.error};
    case DoorOutcome::Refused: return LinkRefused;
    case DoorOutcome::OtherNames: return MoreThanOneName;
    case DoorOutcome::Failed: break;
    }
    return Failed(result.error);
}

// The bytes behind a handle the door opened to read.
std::string BytesThrough(HANDLE file)
{
    const void* bytes = nullptr;
    size_t size = 0;
    // The error is returned as text in place of the bytes. The caller's comparison then fails and
    // prints the reason, and the rest of the row still runs and releases what it holds.
    if (!MapFileBytes(file, &bytes, &size))
        return "<not mapped: error " + std::to_string(GetLastError()) + ">";
    // The size is passed because mapped bytes have no closing zero, and a zero among them would
    // otherwise cut the text short. The copy is made before the unmapping, after which the pointer
    // is no longer valid. The handle stays open for the caller.
    std::string text((const char*)bytes, size);
    UnmapFileBytes(bytes);
    return text;
}

// Carries out the intent on path below the pinned root, releasing all it holds again; what it read
// or made is checked against the plant where the door says it did it.
Got Attempt(const PinnedRoot& root, Intent intent, Plant plant, const std::string& path)
{
    // The whole path, not the part after Root. The pointer belongs to path and lasts as long as
    // this call.
    const char* name = path.c_str();
    switch (intent) {
    case Intent::Look: return From(LookBelow(root, name));
    case Intent::OpenToRead:
    case Intent::OpenToReadAndDelete: {
        ReadWay way = {intent == Intent::OpenToReadAndDelete};
        DoorResult opened = OpenFileToReadBelow(root, name, way);
        if (opened.outcome != DoorOutcome::Done)
            return From(opened);
        // Checked before the handle is closed or handed on. For a hard link the expected text is
        // "the other name's bytes", which shows that the door opened the planted file itself.
        EXPECT_EQ(BytesAt(plant), BytesThrough(opened.handle)) << "read through the door's handle";
        if (!way.deletable) {
            CloseHandle(opened.handle);
            return Done;
        }
        // The handle goes to the delete and is not closed here, unlike in the branch above.
        // Deleting through it acts on the file that was just read, even if the name were to lead
        // elsewhere by then.
        Got got = From(DeleteReadFile(opened.handle));
        if (got == Done) {
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(name)) << "deleted, yet there";
        }
        return got;
    }
    case Intent::Replace: {
        ReplaceWay way = {nullptr, nullptr, true, nullptr};
        // The length is 9, the letters of "new bytes" without the closing zero, so that the file
        // compares equal to the text afterwards. On a hard link the row is Done while
        // Outside\other must keep its old bytes, so a door that wrote into the existing file would
        // pass here and fail on the tree of Outside.
        Got got = From(ReplaceFileBelow(root, name, NewBytes, (DWORD)strlen(NewBytes), way));
        if (got == Done) {
            EXPECT_EQ(NewBytes, ReadFileText(path)) << "replaced, yet the name holds other bytes";
        }
        return got;
    }
    case Intent::UserFileEdit:
    case Intent::UserFileEditOrCreate:
    case Intent::UserFileRead: {
        // Three intents share this block and differ in the way alone. Read is what remains once
        // the other two are ruled out, so an intent added to these cases needs its own condition
        // here.
        UserFileWay way = intent == Intent::UserFileEdit         ? UserFileWay::Edit
                          : intent == Intent::UserFileEditOrCreate ? UserFileWay::EditOrCreate
                                                                   : UserFileWay::Read;
        UserFile file;
        DoorResult opened = OpenUserFileBelow(root, name, way, &file);
        // A file the door has just made has no planted bytes. On a missing file, opening to edit
        // or create answers Done with created set, and without this condition the new file would
        // be compared with "planted bytes".
        if (opened.outcome == DoorOutcome::Done && !opened.created) {
            EXPECT_EQ(BytesAt(plant), BytesThrough(file.handle)) << "read through the door's handle";
        }
        // Called whatever the open answered, so no path out of this block leaves the file held.
        // The answer is taken from opened, which closing does not touch.
        CloseUserFile(&file, true);
        return From(opened);
    }
    case Intent::ReplaceUserFile: {
        UserFile file;
        // Opened with Edit, not EditOrCreate, so that a missing file comes back as Missing and is
        // then made by the replace itself, with a null file in place of an opened one. The error
        // decides: 2 (MissingFile) goes on to make the file, while 3 (MissingFolderOnTheWay) is
        // returned as it is.
        DoorResult opened = OpenUserFileBelow(root, name, UserFileWay::Edit, &file);
        Got got = From(opened);
        if (opened.outcome == DoorOutcome::Done) {
            got = From(ReplaceUserFileBelow(root, name, &file, NewBytes, (DWORD)strlen(NewBytes), 0));
        } else if (opened.outcome == DoorOutcome::Missing && opened.error == ERROR_FILE_NOT_FOUND) {
            // Its folder is there and the file is not: the editors make a new one.
            got = From(ReplaceUserFileBelow(root, name, nullptr, NewBytes, (DWORD)strlen(NewBytes), 0));
        }
        // Closed before the name is read again, so that the check sees the file as another program
        // would, without the door's own handle in the way.
        CloseUserFile(&file, true);
        if (got == Done) {
            EXPECT_EQ(NewBytes, ReadFileText(path)) << "replaced, yet the name holds other bytes";
        }
        return got;
    }
    case Intent::HoldFolder:
    case Intent::HoldOrCreateFolder: {
        HoldWay way = {intent == Intent::HoldOrCreateFolder, false};
        DoorResult held = HoldFolderBelow(root, name, way);
        Got got = From(held);
        if (got == Done) {
            EXPECT_NE(0u, GetFileAttributesA(name) & FILE_ATTRIBUTE_DIRECTORY) << "held, yet no folder";
        }
        // Only a folder that was really held has a handle to release. It is released after the
        // check above, which looks at the name while the hold is still in force.
        if (held.outcome == DoorOutcome::Done)
            ReleaseFolder(&held.handle);
        return got;
    }
    case Intent::Delete: {
        Got got = From(DeleteFileBelow(root, name));
        if (got == Done) {
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(name)) << "deleted, yet there";
        }
        return got;
    }
    case Intent::RemoveEmptyFolder: {
        Got got = From(RemoveEmptyFolderBelow(root, name));
        if (got == Done) {
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(name)) << "removed, yet there";
        }
        return got;
    }
    case Intent::MarkForDeletionAtRestart: {
        Got got = From(MarkForDeletionAtRestartBelow(root, name));
        if (got == Done) {
            std::vector<std::string> marked = DeletionsAtRestart();
            bool found = false;
            for (const std::string& m : marked)
                found = found || _stricmp(m.c_str(), ("\\??\\" + path).c_str()) == 0;
            EXPECT_TRUE(found) << "marked, yet not in the list of deletions at restart";
        }
        return got;
    }
    case Intent::ReadBack: {
        // The door is given the bytes that were planted, so a plain file should answer Done. The
        // variable keeps them alive through the call, which gets a bare pointer and a length.
        std::string bytes = BytesAt(plant);
        return From(ReadBackBelow(root, name, bytes.data(), (DWORD)bytes.size()));
    }
    }
    // Reached by an intent that no case handles. No row expects this error, so such an intent
    // fails its row and does not pass unnoticed.
    return Failed(ERROR_INVALID_FUNCTION);
}

// Each intent on each plant, and what the door answers under Wine. Wine's open follows a Unix link
// even when asked not to, so a link of the other kind than the intent wants (a folder link for a
// file, a file link for a folder) fails as that kind before the door can judge it, and a link that
// leads nowhere opens as a name not there (only the edits of a user's file refuse it as a link):
// nothing is refused then, and nothing is changed either.
const Row Rows[] = {
    {Intent::Look, Plant::PlainFile, Done},
    {Intent::Look, Plant::EmptyFolder, Done},
    {Intent::Look, Plant::LinkToOutsideFile, LinkRefused},
    {Intent::Look, Plant::LinkToOutsideFolder, LinkRefused},
    {Intent::Look, Plant::LinkToNowhere, Missing},
    {Intent::Look, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::Look, Plant::HardLink, Done},
    {Intent::Look, Plant::MissingFile, Missing},
    {Intent::Look, Plant::MissingFolderOnTheWay, Missing},
    {Intent::Look, Plant::ReadOnlyFile, Done},
    {Intent::Look, Plant::HeldFile, Done},

    {Intent::OpenToRead, Plant::PlainFile, Done},
    {Intent::OpenToRead, Plant::EmptyFolder, Failed(ERROR_DIRECTORY)},
    {Intent::OpenToRead, Plant::LinkToOutsideFile, LinkRefused},
    {Intent::OpenToRead, Plant::LinkToOutsideFolder, Failed(ERROR_DIRECTORY)},
    {Intent::OpenToRead, Plant::LinkToNowhere, Missing},
    {Intent::OpenToRead, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::OpenToRead, Plant::HardLink, Done},
    {Intent::OpenToRead, Plant::MissingFile, Missing},
    {Intent::OpenToRead, Plant::MissingFolderOnTheWay, Missing},
    {Intent::OpenToRead, Plant::ReadOnlyFile, Done},
    {Intent::OpenToRead, Plant::HeldFile, Failed(ERROR_SHARING_VIOLATION)},

    {Intent::OpenToReadAndDelete, Plant::PlainFile, Done},
    {Intent::OpenToReadAndDelete, Plant::EmptyFolder, Failed(ERROR_DIRECTORY)},
    {Intent::OpenToReadAndDelete, Plant::LinkToOutsideFile, LinkRefused},
    {Intent::OpenToReadAndDelete, Plant::LinkToOutsideFolder, Failed(ERROR_DIRECTORY)},
    {Intent::OpenToReadAndDelete, Plant::LinkToNowhere, Missing},
    {Intent::OpenToReadAndDelete, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::OpenToReadAndDelete, Plant::HardLink, Done},
    {Intent::OpenToReadAndDelete, Plant::MissingFile, Missing},
    {Intent::OpenToReadAndDelete, Plant::MissingFolderOnTheWay, Missing},
    {Intent::OpenToReadAndDelete, Plant::ReadOnlyFile, Done},
    {Intent::OpenToReadAndDelete, Plant::HeldFile, Failed(ERROR_SHARING_VIOLATION)},

    {Intent::Replace, Plant::PlainFile, Done},
    {Intent::Replace, Plant::EmptyFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::Replace, Plant::LinkToOutsideFile, LinkRefused},
    {Intent::Replace, Plant::LinkToOutsideFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::Replace, Plant::LinkToNowhere, Missing},
    {Intent::Replace, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::Replace, Plant::HardLink, Done},
    {Intent::Replace, Plant::MissingFile, Done},
    {Intent::Replace, Plant::MissingFolderOnTheWay, MissingOnTheWay},
    {Intent::Replace, Plant::ReadOnlyFile, Done},
    {Intent::Replace, Plant::HeldFile, Failed(ERROR_SHARING_VIOLATION)},

    {Intent::UserFileEdit, Plant::PlainFile, Done},
    {Intent::UserFileEdit, Plant::EmptyFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::UserFileEdit, Plant::LinkToOutsideFile, LinkRefused},
    {Intent::UserFileEdit, Plant::LinkToOutsideFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::UserFileEdit, Plant::LinkToNowhere, LinkRefused},
    {Intent::UserFileEdit, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::UserFileEdit, Plant::HardLink, MoreThanOneName},
    {Intent::UserFileEdit, Plant::MissingFile, Missing},
    {Intent::UserFileEdit, Plant::MissingFolderOnTheWay, MissingOnTheWay},
    {Intent::UserFileEdit, Plant::ReadOnlyFile, Done},
    {Intent::UserFileEdit, Plant::HeldFile, Failed(ERROR_SHARING_VIOLATION)},

    {Intent::UserFileEditOrCreate, Plant::PlainFile, Done},
    {Intent::UserFileEditOrCreate, Plant::EmptyFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::UserFileEditOrCreate, Plant::LinkToOutsideFile, LinkRefused},
    {Intent::UserFileEditOrCreate, Plant::LinkToOutsideFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::UserFileEditOrCreate, Plant::LinkToNowhere, LinkRefused},
    {Intent::UserFileEditOrCreate, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::UserFileEditOrCreate, Plant::HardLink, MoreThanOneName},
    {Intent::UserFileEditOrCreate, Plant::MissingFile, Done},
    {Intent::UserFileEditOrCreate, Plant::MissingFolderOnTheWay, MissingOnTheWay},
    {Intent::UserFileEditOrCreate, Plant::ReadOnlyFile, Done},
    {Intent::UserFileEditOrCreate, Plant::HeldFile, Failed(ERROR_SHARING_VIOLATION)},

    {Intent::UserFileRead, Plant::PlainFile, Done},
    {Intent::UserFileRead, Plant::EmptyFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::UserFileRead, Plant::LinkToOutsideFile, LinkRefused},
    {Intent::UserFileRead, Plant::LinkToOutsideFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::UserFileRead, Plant::LinkToNowhere, Failed(ERROR_FILE_NOT_FOUND)},
    {Intent::UserFileRead, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::UserFileRead, Plant::HardLink, Done},
    {Intent::UserFileRead, Plant::MissingFile, Missing},
    {Intent::UserFileRead, Plant::MissingFolderOnTheWay, MissingOnTheWay},
    {Intent::UserFileRead, Plant::ReadOnlyFile, Done},
    {Intent::UserFileRead, Plant::HeldFile, Failed(ERROR_SHARING_VIOLATION)},

    {Intent::ReplaceUserFile, Plant::PlainFile, Done},
    {Intent::ReplaceUserFile, Plant::EmptyFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::ReplaceUserFile, Plant::LinkToOutsideFile, LinkRefused},
    {Intent::ReplaceUserFile, Plant::LinkToOutsideFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::ReplaceUserFile, Plant::LinkToNowhere, LinkRefused},
    {Intent::ReplaceUserFile, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::ReplaceUserFile, Plant::HardLink, MoreThanOneName},
    {Intent::ReplaceUserFile, Plant::MissingFile, Done},
    {Intent::ReplaceUserFile, Plant::MissingFolderOnTheWay, MissingOnTheWay},
    {Intent::ReplaceUserFile, Plant::ReadOnlyFile, Done},
    {Intent::ReplaceUserFile, Plant::HeldFile, Failed(ERROR_SHARING_VIOLATION)},

    {Intent::HoldFolder, Plant::PlainFile, Failed(ERROR_ALREADY_EXISTS)},
    {Intent::HoldFolder, Plant::EmptyFolder, Done},
    {Intent::HoldFolder, Plant::LinkToOutsideFile, Failed(ERROR_ALREADY_EXISTS)},
    {Intent::HoldFolder, Plant::LinkToOutsideFolder, LinkRefused},
    {Intent::HoldFolder, Plant::LinkToNowhere, Failed(ERROR_FILE_NOT_FOUND)},
    {Intent::HoldFolder, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::HoldFolder, Plant::HardLink, Failed(ERROR_ALREADY_EXISTS)},
    {Intent::HoldFolder, Plant::MissingFile, Missing},
    {Intent::HoldFolder, Plant::MissingFolderOnTheWay, MissingOnTheWay},
    {Intent::HoldFolder, Plant::ReadOnlyFile, Failed(ERROR_ALREADY_EXISTS)},
    {Intent::HoldFolder, Plant::HeldFile, Failed(ERROR_ALREADY_EXISTS)},

    {Intent::HoldOrCreateFolder, Plant::PlainFile, Failed(ERROR_ALREADY_EXISTS)},
    {Intent::HoldOrCreateFolder, Plant::EmptyFolder, Done},
    {Intent::HoldOrCreateFolder, Plant::LinkToOutsideFile, Failed(ERROR_ALREADY_EXISTS)},
    {Intent::HoldOrCreateFolder, Plant::LinkToOutsideFolder, LinkRefused},
    {Intent::HoldOrCreateFolder, Plant::LinkToNowhere, Failed(ERROR_FILE_NOT_FOUND)},
    {Intent::HoldOrCreateFolder, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::HoldOrCreateFolder, Plant::HardLink, Failed(ERROR_ALREADY_EXISTS)},
    {Intent::HoldOrCreateFolder, Plant::MissingFile, Done},
    {Intent::HoldOrCreateFolder, Plant::MissingFolderOnTheWay, MissingOnTheWay},
    {Intent::HoldOrCreateFolder, Plant::ReadOnlyFile, Failed(ERROR_ALREADY_EXISTS)},
    {Intent::HoldOrCreateFolder, Plant::HeldFile, Failed(ERROR_ALREADY_EXISTS)},

    {Intent::Delete, Plant::PlainFile, Done},
    {Intent::Delete, Plant::EmptyFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::Delete, Plant::LinkToOutsideFile, LinkRefused},
    {Intent::Delete, Plant::LinkToOutsideFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::Delete, Plant::LinkToNowhere, Missing},
    {Intent::Delete, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::Delete, Plant::HardLink, Done},
    {Intent::Delete, Plant::MissingFile, Missing},
    {Intent::Delete, Plant::MissingFolderOnTheWay, Missing},
    {Intent::Delete, Plant::ReadOnlyFile, Done},
    {Intent::Delete, Plant::HeldFile, Failed(ERROR_SHARING_VIOLATION)},

    {Intent::RemoveEmptyFolder, Plant::PlainFile, Failed(ERROR_DIRECTORY)},
    {Intent::RemoveEmptyFolder, Plant::EmptyFolder, Done},
    {Intent::RemoveEmptyFolder, Plant::LinkToOutsideFile, Failed(ERROR_DIRECTORY)},
    {Intent::RemoveEmptyFolder, Plant::LinkToOutsideFolder, LinkRefused},
    {Intent::RemoveEmptyFolder, Plant::LinkToNowhere, Missing},
    {Intent::RemoveEmptyFolder, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::RemoveEmptyFolder, Plant::HardLink, Failed(ERROR_DIRECTORY)},
    {Intent::RemoveEmptyFolder, Plant::MissingFile, Missing},
    {Intent::RemoveEmptyFolder, Plant::MissingFolderOnTheWay, Missing},
    {Intent::RemoveEmptyFolder, Plant::ReadOnlyFile, Failed(ERROR_DIRECTORY)},
    {Intent::RemoveEmptyFolder, Plant::HeldFile, Failed(ERROR_DIRECTORY)},

    {Intent::MarkForDeletionAtRestart, Plant::PlainFile, Done},
    {Intent::MarkForDeletionAtRestart, Plant::EmptyFolder, Done},
    {Intent::MarkForDeletionAtRestart, Plant::LinkToOutsideFile, LinkRefused},
    {Intent::MarkForDeletionAtRestart, Plant::LinkToOutsideFolder, LinkRefused},
    {Intent::MarkForDeletionAtRestart, Plant::LinkToNowhere, Missing},
    {Intent::MarkForDeletionAtRestart, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::MarkForDeletionAtRestart, Plant::HardLink, Done},
    {Intent::MarkForDeletionAtRestart, Plant::MissingFile, Done},
    {Intent::MarkForDeletionAtRestart, Plant::MissingFolderOnTheWay, MissingOnTheWay},
    {Intent::MarkForDeletionAtRestart, Plant::ReadOnlyFile, Done},
    {Intent::MarkForDeletionAtRestart, Plant::HeldFile, Done},

    {Intent::ReadBack, Plant::PlainFile, Done},
    {Intent::ReadBack, Plant::EmptyFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::ReadBack, Plant::LinkToOutsideFile, LinkRefused},
    {Intent::ReadBack, Plant::LinkToOutsideFolder, Failed(ERROR_ACCESS_DENIED)},
    {Intent::ReadBack, Plant::LinkToNowhere, Failed(ERROR_FILE_NOT_FOUND)},
    {Intent::ReadBack, Plant::LinkedFolderOnTheWay, LinkRefused},
    {Intent::ReadBack, Plant::HardLink, Done},
    {Intent::ReadBack, Plant::MissingFile, Missing},
    {Intent::ReadBack, Plant::MissingFolderOnTheWay, MissingOnTheWay},
    {Intent::ReadBack, Plant::ReadOnlyFile, Done},
    {Intent::ReadBack, Plant::HeldFile, Failed(ERROR_SHARING_VIOLATION)},
};

// Gives each row a fresh Base and puts back the one thing a row may change beyond it: the system's
// list of work for the next restart.
class DoorTable : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        // Clears away what a run that was broken off may have left; a leftover thing would stand
        // where this row wants its own plant, or where it wants none.
        RemoveTree(Base);
        MakeFolder(Root);
        PlantOutside();
        // Taken before any intent runs, so that TearDown can undo a mark. Otherwise paths of this
        // test would stay in the list for the next restart.
        pendingBefore = PendingRestartList();
    }
    void TearDown() override
    {
        // Also covers a test that left early without reaching ReleaseRoot. The order matters: pins
        // are let go and links taken away before the tree is removed, so that the removal meets no
        // held folder and no way into another one.
        UnpinAllRoots();
        RemovePlantedLinks();
        SetPendingRestartList(pendingBefore);
        // A read-only file cannot be deleted by plain means, so the mark is cleared before the
        // tree goes. Other rows come through here too; if Root\thing is not there the call fails
        // and its result is ignored.
        SetFileAttributesA(PathFor(Plant::ReadOnlyFile).c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveTree(Base);
    }
    std::wstring pendingBefore;
};

TEST_P(DoorTable, AnswersAsItsRowSays)
{
    const Row& row = GetParam();
    SCOPED_TRACE(RowName(row));
    const std::string path = PathFor(row.plant);
    // Decided before anything is planted. Where the mark has no effect, the row would say nothing
    // about how the door deals with it.
    if (row.plant == Plant::ReadOnlyFile && !BenchHonoursReadOnly())
        GTEST_SKIP() << RowName(row) << ": Wine running as root writes through a read-only mark; "
                     << "the row runs in the unprivileged bench";
    // A held file is planted just like a plain one. The holder comes later, since a file that
    // shares nothing could no longer be written here.
    switch (row.plant) {
    case Plant::PlainFile:
    case Plant::HeldFile: WriteFileText(path, PlantedBytes); break;
    case Plant::EmptyFolder: MakeFolder(path); break;
    case Plant::LinkToOutsideFile: PlantSymbolicLink(path, Outside + "\\target"); break;
    case Plant::LinkToOutsideFolder: PlantSymbolicLink(path, Outside + "\\empty"); break;
    case Plant::LinkToNowhere: PlantNowhereLink(path); break;
    // The one plant that is not made at path: the link takes the place of the folder above it, and
    // path then leads to Outside\folder\thing.
    case Plant::LinkedFolderOnTheWay: PlantSymbolicLink(Root + "\\way", Outside + "\\folder"); break;
    case Plant::HardLink:
        // A file system may have no hard links, and that is no failure of the door, so the row is
        // skipped. The count below makes sure that two names really exist; on an ordinary file the
        // row would prove nothing about the other name.
        if (!CreateHardLinkA(path.c_str(), (Outside + "\\other").c_str(), nullptr))
            GTEST_SKIP() << RowName(row) << ": no hard link could be made (error " << GetLastError() << ")";
        ASSERT_EQ(2u, FileLinkCount(path.c_str())) << "the planted file has not two names";
        break;
    case Plant::MissingFile:
    case Plant::MissingFolderOnTheWay: break;
    case Plant::ReadOnlyFile:
        WriteFileText(path, PlantedBytes);
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY)) << GetLastError();
        break;
    }
    // Assertions inside the planting helpers end only those helpers. Without this line the row
    // would go on with no plant and blame the door for the answer.
    ASSERT_FALSE(HasFatalFailure()) << "the plant could not be made";
    // Owned by a smart pointer so that any early return from here on destroys the holder before
    // TearDown removes the tree.
    std::unique_ptr<HeldFile> holder;
    if (row.plant == Plant::HeldFile) {
        holder.reset(new HeldFile(path));
        if (!holder->held)
            GTEST_SKIP() << RowName(row) << ": no second process could hold the file";
    }
    // Taken with the holder in place, so that a file it keeps closed to others reads the same way
    // before and after.
    const Tree outsideBefore = TreeOf(Outside), rootBefore = TreeOf(Root);

    PinnedRoot root = PinRoot(Root.c_str());
    ASSERT_TRUE(root.open) << "the root could not be pinned: error " << root.error;
    Got got = Attempt(root, row.intent, row.plant, path);
    // Let go before the trees are taken again, so they are read with no pin in force, as the first
    // two were.
    ReleaseRoot(&root);
    // Looked at while the holder still holds the file, as it was looked at before.
    const Tree outsideAfter = TreeOf(Outside), rootAfter = TreeOf(Root);
    holder.reset();

    // These checks are expectations, not assertions, so one run shows a wrong answer together with
    // any damage it did.
    EXPECT_TRUE(got == row.expected) << RowName(row) << ": got " << Describe(got) << ", expected "
                                     << Describe(row.expected);
    // Holds for every row, done or not. Deleting the hard link in Root, for instance, is Done, yet
    // Outside\other must still be there with its bytes.
    EXPECT_EQ(Show(outsideBefore), Show(outsideAfter))
        << RowName(row) << ": something outside the root (a link's target, the other name) changed";
    // A refusal or failure has to leave Root as it was, with no half-made or temporary file. A
    // done intent may change Root, so there the checks inside Attempt stand in for this one.
    if (got.answer != Answer::Done) {
        EXPECT_EQ(Show(rootBefore), Show(rootAfter)) << RowName(row) << ": not done, yet the root changed";
    }
}

// Makes the name by which a single row can be picked with a test filter, for example
// "look_on_a_plain_file". GoogleTest takes only letters, digits and underscores here.
std::string TestNameOf(const ::testing::TestParamInfo<Row>& info)
{
    std::string name = std::string(IntentName(info.param.intent)) + "_on_" + PlantName(info.param.plant);
    std::string plain;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // have. Each replaced character gives one underscore, so "link (a" becomes "link__a" with two.
    for (char c : name)
        plain += (isalnum((unsigned char)c) ? c : '_');
    return plain;
}

// Each row becomes a test of its own, with its own SetUp and TearDown, so a skipped or failed row
// does not stop the others.
INSTANTIATE_TEST_SUITE_P(EveryIntentOnEveryPlant, DoorTable, ::testing::ValuesIn(Rows), TestNameOf);

}  // namespace
