// Activation of the module for every user who has run a simulator: the profile scan and the two editors.
#pragma once
#include <stddef.h>

// The outcomes one scan collects over its user folders.
enum ActivationFlag : unsigned {
    DllXmlCreated = 1u,    // a new DLL.XML was written with the module entry
    DllXmlRewritten = 2u,  // an existing DLL.XML was rewritten in full
    SimConnectLocal = 4u,  // a SimConnect.XML has, or was given, a local-scope entry
    CfgUnreadable = 0x100u,  // whether a user's CFG file is there could not be read (the walk's own flag)
    UserPassedOver = 0x200u,  // a user folder could not be looked at: its name, its paths' length, an unlisted root
    UserCfgFound = 0x400u,    // some user's CFG file is there: that user has run the simulator
};

// Every user folder under the profile root whose user has run the simulator gets its DLL.XML and
// SimConnect.XML steps. Returns the DLL.XML flags collected (none when no user's DLL.XML lists the
// module), CfgUnreadable when some user's CFG file could not be read, UserCfgFound when some user
// has the CFG file and UserPassedOver when some user folder could not be looked at.
unsigned UserProfileScan(const char* profileFolder, const char* configName, const char* vendor, bool loaderVariant);

// What a scan does in each user folder whose user has run the simulator; its results are collected.
typedef unsigned (*UserFolderStep)(const char* appData, const char* vendor, const char* profileFolder,
                                   bool loaderVariant);
// What a scan does for a user folder it passes over, given as the log names it (the AppData folder,
// or "*" for the users of a root that could not be listed); its results are collected too.
typedef unsigned (*PassedOverStep)(const char* appData, const char* vendor, const char* profileFolder);
// The walk behind UserProfileScan with another step in each such folder; returns every result OR-ed,
// with UserPassedOver when some user folder was passed over (passedOver, when given, ran for each).
// With a null configName the step runs in every user folder, whether its user has the CFG or not.
unsigned ScanUserFolders(const char* profileFolder, const char* configName, const char* vendor, bool loaderVariant,
                         UserFolderStep step, PassedOverStep passedOver = nullptr);

// One user's DLL.XML below appData: created or rewritten to list the module once. Returns
// DllXmlCreated, DllXmlRewritten or 0.
unsigned EditDllXml(const char* appData, const char* vendor, const char* profileFolder, bool loaderVariant);
// The line for a DLL.XML text that is not one well-formed document: what broke it, where, and how
// it was read. Nothing for a sound one.
void LogDllXmlForm(const char* text, size_t length);

// One user's existing SimConnect.XML below appData is given a local-scope entry if it has none.
// Returns SimConnectLocal or 0.
unsigned EditSimConnectXml(const char* appData, const char* vendor, const char* profileFolder);

// The pass's activation step: the module made known to every user who has run the slot's simulator.
void ActivateModule();
