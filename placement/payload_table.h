// The payload the installer carries: the module's resource, the table of the other files, the row walk.
#pragma once
#include <stddef.h>

struct PayloadRow {
    unsigned id;         // resource id; 0 ends the table
    const char* type;    // resource type name
    const char* target;  // file name it is installed as
};

const unsigned ModuleResourceId = 105;
extern const char ModuleResourceType[];

// The folder in Modules that receives the documents and the example archive.
extern const char DocumentsFolderName[];

const int PayloadRowCount = 18;
const int FirstDocumentRow = 3;  // rows before it are the Prepar3D interface DLLs, written into Modules
const int UserGuideRow = FirstDocumentRow;  // the document the summary box points the user to
extern const PayloadRow PayloadTable[PayloadRowCount + 1];

// The first row a slot gets: its interface DLL for generations 1 to 3, else the first document.
int PayloadStartRow(int interfaceGeneration);
// The row after row: the next one, but never an interface row again.
int NextPayloadRow(int row);

// Turns a file path into its ".doc" twin: the file name's extension (from its last full stop on)
// becomes ".doc". False, path unchanged, when the file name has no full stop or the result would not fit.
bool MakeDocTwinPath(char* path, size_t size);
