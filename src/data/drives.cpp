#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>

#include "data/dm.h"

namespace nav {

namespace fs = std::filesystem;

std::string VolumeSerialText(const std::string& uuid) {
    std::string hex;
    for (char c : uuid) {
        if (c == '-') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
        hex += c;
    }
    // FAT and exFAT: "XXXX-XXXX" (32 bits); NTFS: 16 hex digits, of which the system shows the low 32 bits.
    if (hex.size() != 8 && hex.size() != 16) return {};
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
        if (!ec2) byDevice[target.filename().string()] = e.path().filename().string();
    }
    std::vector<std::string> out;
    std::vector<std::string> disks;
    for (auto& e : fs::directory_iterator("/sys/block", ec)) disks.push_back(e.path().filename().string());
    std::sort(disks.begin(), disks.end());
    for (const std::string& disk : disks) {
        std::ifstream rem("/sys/block/" + disk + "/removable");
        int removable = 0;
        if (!(rem >> removable) || removable != 1) continue;
        // The disk's partitions, or the disk itself when it carries the volume directly.
        std::vector<std::string> volumes;
        for (auto& e : fs::directory_iterator("/sys/block/" + disk, ec))
            if (e.path().filename().string().rfind(disk, 0) == 0) volumes.push_back(e.path().filename().string());
        std::sort(volumes.begin(), volumes.end());
        if (volumes.empty()) volumes.push_back(disk);
        for (const std::string& v : volumes) {
            auto it = byDevice.find(v);
            out.push_back(it == byDevice.end() ? std::string() : VolumeSerialText(it->second));
        }
    }
    return out;
}

}  // namespace nav
