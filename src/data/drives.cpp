/*
 * Finds removable drives on Linux from sysfs, udev's /dev/disk links and /proc/mounts; directory
 * and file errors are swallowed, so a missing source just yields fewer entries. removableSerials
 * walks the sorted disks of /sys/block, keeps those whose removable flag reads 1, and gives one
 * serial per partition through VolumeSerialText. removableVolumes walks /proc/mounts in mount
 * order, keeps /dev devices whose disk is removable, and pairs each mount point with its by-label
 * label.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>

#include "data/dm.h"

namespace nav {

namespace fs = std::filesystem;

// Example: "1234-ABCD" gives the digits "1234ABCD", the value 0x1234ABCD and the text "305441741";
// a value above 0x7FFFFFFF, such as "FFFF-FFFF", reads as negative ("-1").
std::string VolumeSerialText(const std::string& uuid) {
    std::string hex;
    for (char c : uuid) {
        if (c == '-') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        hex += c;
    }
    // FAT and exFAT: "XXXX-XXXX" (32 bits); NTFS: 16 hex digits, of which the system shows the low 32 bits.
    if (hex.size() != 8 && hex.size() != 16) return {};
    // A 32-digit UUID of another file system was already rejected by the size check; the last
    // eight digits are the low 32 bits for both accepted sizes.
    const uint32_t v = uint32_t(std::stoull(hex.substr(hex.size() - 8), nullptr, 16));
    return std::to_string(int32_t(v));
}

std::vector<std::string> SystemDriveProvider::removableSerials() {
    // Volumes by identifier, keyed by their device name ("sdb1").
    std::map<std::string, std::string> byDevice;
    std::error_code ec;
    for (auto& e : fs::directory_iterator("/dev/disk/by-uuid", ec)) {
        std::error_code ec2;
        const fs::path target = fs::canonical(e.path(), ec2);
        // The link name is the identifier; its resolved target gives the device name the map is
        // keyed by.
        if (!ec2) byDevice[target.filename().string()] = e.path().filename().string();
    }
    std::vector<std::string> out;
    std::vector<std::string> disks;
    for (auto& e : fs::directory_iterator("/sys/block", ec)) disks.push_back(e.path().filename().string());
    std::sort(disks.begin(), disks.end());
    for (const std::string& disk : disks) {
        std::ifstream rem("/sys/block/" + disk + "/removable");
        int removable = 0;
        // A disk whose flag cannot be read is skipped like a fixed one.
        if (!(rem >> removable) || removable != 1) continue;
        // The disk's partitions, or the disk itself when it carries the volume directly.
        std::vector<std::string> volumes;
        // Only entries named like the disk ("sdb1" under "sdb") are partitions; "queue" and other
        // attributes are skipped.
        for (auto& e : fs::directory_iterator("/sys/block/" + disk, ec))
            if (e.path().filename().string().rfind(disk, 0) == 0) volumes.push_back(e.path().filename().string());
        std::sort(volumes.begin(), volumes.end());
        if (volumes.empty()) volumes.push_back(disk);
        for (const std::string& v : volumes) {
            auto it = byDevice.find(v);
            // An unknown volume still takes a place, as an empty serial, so the list keeps one
            // entry per volume in order.
            out.push_back(it == byDevice.end() ? std::string() : VolumeSerialText(it->second));
        }
    }
    return out;
}

namespace {

bool isRemovableDevice(const std::string& device) {
    // /dev/sdb1 -> the disk sdb; its "removable" flag.
    const std::string name = fs::path(device).filename().string();
    std::error_code ec;
    for (auto& e : fs::directory_iterator("/sys/block", ec)) {
        const std::string disk = e.path().filename().string();
        // The first disk whose name prefixes the device's name decides; an unreadable flag counts
        // as not removable.
        if (name.rfind(disk, 0) != 0) continue;
        std::ifstream rem(e.path() / "removable");
        int removable = 0;
        return (rem >> removable) && removable == 1;
    }
    return false;
}

// "\\040" (octal, /proc/mounts) and "\\x20" (hex, /dev/disk/by-label) escapes.
std::string unescapeMount(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            // Example: "My\040Disk" becomes "My Disk", octal 040 being 32.
            out += char(std::stoi(s.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            out += char(std::stoi(s.substr(i + 2, 2), nullptr, 16));  // "\x20" of /dev/disk/by-label
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::vector<DriveProvider::Volume> SystemDriveProvider::removableVolumes() {
    std::map<std::string, std::string> labels;  // device name -> label
    std::error_code ec;
    for (auto& e : fs::directory_iterator("/dev/disk/by-label", ec)) {
        std::error_code ec2;
        const fs::path target = fs::canonical(e.path(), ec2);
        if (!ec2) labels[target.filename().string()] = unescapeMount(e.path().filename().string());
    }
    std::vector<Volume> out;
    std::ifstream mounts("/proc/mounts");
    std::string device, dir, rest;
    // Each line gives device and mount point; the rest (type, options) is read and ignored.
    while (mounts >> device >> dir && std::getline(mounts, rest)) {
        if (device.rfind("/dev/", 0) != 0) continue;
        std::error_code ec2;
        // Resolves links such as /dev/disk/by-uuid/... to the real node, whose name matches the
        // keys of labels.
        const fs::path real = fs::canonical(device, ec2);
        if (ec2 || !isRemovableDevice(real.string())) continue;
        Volume v;
        auto it = labels.find(real.filename().string());
        if (it != labels.end()) v.label = it->second;
        v.root = unescapeMount(dir);
        // "/media/usb" becomes "/media/usb/"; "/" is left as it is.
        if (v.root.empty() || v.root.back() != '/') v.root += '/';
        out.push_back(v);
    }
    return out;
}

}  // namespace nav
