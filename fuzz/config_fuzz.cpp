// The configuration folder's files: the drive map (drives.ini) and the
// registry file (registry.ini), and the translation of drive paths that the
// drive map drives.
//
// Input: drives.ini NUL registry.ini NUL drive path NUL key path NUL value
// name (missing parts are empty).
#include "work_folder.h"

#include "platform/ascii_case.h"
#include "platform/codepage.h"
#include "platform/drive_map.h"
#include "platform/host_path.h"
#include "platform/ini_file.h"
#include "platform/registry.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

fuzzing::WorkFolder& Work()
{
    // Built on the first call and then shared by all inputs of the process, so the drives stay the
    // same from one input to the next.
    static fuzzing::WorkFolder work({{'C', "c", false}, {'E', "e", true}});
    return work;
}

bool Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // The test for empty comes first because front() and back() need at least one character. Only
    // spaces and tabs count as blanks, so a CR at either end passes.
    return text.empty() || (!blank(text.front()) && !blank(text.back()));
}

// Checks what must hold for the parser's result whatever the bytes were; CheckDrives and
// CheckRegistry then work on the same parsed files.
void CheckParsed(const platform::IniFile& ini)
{
    for (const platform::IniSection& section : ini) {
        if (!Trimmed(section.name) || section.name.find_first_of("]\n") != std::string::npos)
            fuzzing::Violated("section name \"" + section.name + "\"");
        for (const platform::IniEntry& entry : section.entries) {
            // A name can't hold '=' but a value can, as in a=b=c. An empty name is let through,
            // and testing for it first keeps front() off an empty string.
            if (!Trimmed(entry.name) || !Trimmed(entry.value) || entry.name.find_first_of("=\n") != std::string::npos ||
                entry.value.find('\n') != std::string::npos ||
                (!entry.name.empty() && std::string_view(";#[").find(entry.name.front()) != std::string_view::npos))
                fuzzing::Violated("entry \"" + entry.name + "\" = \"" + entry.value + "\"");
        }
    }
}

bool IsNormalHostPath(const std::string& path)
{
    // The root is the one normal path that ends in a slash, so it has to pass before the next test
    // refuses it.
    if (path == "/")
        return true;
    if (!path.starts_with('/') || path.ends_with('/'))
        return false;
    // For "/a//b" the components are "a" and then an empty one at index 3, which refuses the path.
    for (std::size_t at = 1; at <= path.size();) {
        // After the last component find gives npos; min turns that into the size, so at becomes
        // size + 1 and the loop ends.
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view component = std::string_view(path).substr(at, slash - at);
        if (component.empty() || component == "." || component == "..")
            return false;
        at = slash + 1;
    }
    return true;
}

void CheckDrives(const platform::IniFile& ini, const std::string& configDir)
{
    const std::vector<platform::DriveSpec> drives = platform::DeclaredDrives(ini, configDir);
    char previous = 0;
    for (const platform::DriveSpec& drive : drives) {
        // Strictly rising letters mean both sorted and free of duplicates; previous starts at 0,
        // below 'A', so the first drive passes.
        if (drive.letter < 'A' || drive.letter > 'Z' || drive.letter <= previous)
            fuzzing::Violated(std::string("drive letters out of order at ") + drive.letter);
        previous = drive.letter;
        if (!IsNormalHostPath(drive.target))
            fuzzing::Violated("drive target \"" + drive.target + "\" is not a normal absolute path");
        // A normal path must be a fixed point of the normaliser.
        if (platform::NormalizeHostPath(drive.target) != drive.target)
            fuzzing::Violated("normalising \"" + drive.target + "\" changes it");
    }
}

// The two ways a path below a drive is put onto its folder give the same
// path, which never leaves the folder.
void CheckBelowDrive(const std::string& target, std::string_view belowDrive)
{
    // AppendNormalized extends its first argument in place, so it gets a copy and target stays
    // available for the comparison.
    std::string resolved = target;
    platform::AppendNormalized(resolved, belowDrive, "\\/");
    // Holds for any input, including one full of ".." components, which must not climb above
    // target.
    if (!platform::HostPathHolds(target, resolved) || !IsNormalHostPath(resolved))
        fuzzing::Violated("\"" + std::string(belowDrive) + "\" left " + target + " as " + resolved);
    // Only for a plain path may the text simply be joined and its backslashes turned round, so
    // only there are the two results compared.
    if (platform::IsPlainWindowsPath(belowDrive)) {
        // The root's own slash is dropped when something follows: "/" and "\a\b" give "/a/b", not
        // "//a/b". With nothing below the drive it stays, as the result must be "/".
        std::string plain = target == "/" && !belowDrive.empty() ? "" : target;
        plain += belowDrive;
        std::replace(plain.begin(), plain.end(), '\\', '/');
        if (plain != resolved)
            fuzzing::Violated("a plain path gives " + plain + ", resolved " + resolved);
    }
}

void CheckTranslation(const std::string& drivePath)
{
    std::string host;
    // Refusing a path is a valid outcome; only paths that were translated have to meet the checks
    // below.
    if (!platform::ToHostPath(drivePath, host))
        return;
    const auto drive = platform::FindDrive(drivePath[0]);
    if (!drive || !platform::HostPathHolds(drive->target, host))
        fuzzing::Violated(drivePath + " was put at " + host + ", outside its drive");
    std::string back, again;
    // The round trip is judged by the host path, since back may spell the drive path differently
    // from the one given.
    if (!platform::ToDrivePath(host, back) || !platform::ToHostPath(back, again) || again != host)
        fuzzing::Violated(host + " does not come back from " + back);
}

void CheckRegistry(const platform::IniFile& registry, const std::string& key, const std::string& valueName)
{
    std::string value;
    // Cleared so that a code left by an earlier call can't pass for the reason of this failure.
    errno = 0;
    // With a size of 260 the answer may take at most 259 bytes in code page 932, which is what the
    // check below demands.
    if (platform::QueryRegistryString(registry, key, valueName, value, 260)) {
        const platform::IniSection* section = platform::FindSection(registry, key);
        // An empty value name is looked up as the entry "@". A missing section gives null, which
        // counts as a violation because the query claimed success.
        const std::string* found = section ? platform::FindValue(*section, valueName.empty() ? "@" : valueName) : nullptr;
        if (!found || *found != value || !platform::FitsCp932(value, 259))
            fuzzing::Violated("the registry answered \"" + value + "\"");
        if (!platform::RegistryKeyExists(registry, key))
            fuzzing::Violated("a value was read from a key that does not exist: " + key);
    } else if (errno != ENOENT && errno != ERANGE) {
        fuzzing::Violated("a failed registry read left errno " + std::to_string(errno));
    }
    // A key exists as soon as a key below it does.
    for (const platform::IniSection& section : registry) {
        // For "A\B\C" this asks for "A" and "A\B"; the check after the loop asks for the full
        // name. A backslash at index 0 is skipped, as nothing stands before it.
        for (std::size_t at = section.name.find('\\'); at != std::string::npos; at = section.name.find('\\', at + 1)) {
            if (at > 0 && !platform::RegistryKeyExists(registry, section.name.substr(0, at)))
                fuzzing::Violated("no key above " + section.name);
        }
        if (!section.name.empty() && !platform::RegistryKeyExists(registry, section.name))
            fuzzing::Violated("no key " + section.name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzing::WorkFolder& work = Work();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string parts[5];
    for (std::string& part : parts) {
        // Without a NUL, substr takes all that is left and input becomes empty, so "a" NUL "b"
        // fills two parts and leaves three empty. Anything after a fifth NUL is ignored.
        const std::size_t nul = input.find('\0');
        part = std::string(input.substr(0, nul));
        input = nul == input.npos ? std::string_view() : input.substr(nul + 1);
    }
    const platform::IniFile drivesIni = platform::ParseIni(parts[0]);
    const platform::IniFile registry = platform::ParseIni(parts[1]);
    CheckParsed(drivesIni);
    CheckParsed(registry);
    CheckDrives(drivesIni, work.Path("config").string());

    std::string_view belowDrive = parts[2];
    // CheckBelowDrive wants only what follows the drive, so the first two characters go whatever
    // the letter is: "E:\x" becomes "\x".
    if (belowDrive.size() >= 2 && belowDrive[1] == ':')
        belowDrive.remove_prefix(2);
    for (const platform::DriveSpec& drive : *platform::Drives())
        CheckBelowDrive(drive.target, belowDrive);
    // Tried for every input so that a drive whose target is the root is covered whatever the drive
    // map holds.
    CheckBelowDrive("/", belowDrive);
    // Takes the path with its letter, since finding the drive is part of what is checked.
    CheckTranslation(parts[2]);

    CheckRegistry(registry, parts[3], parts[4]);
    return 0;
}
