/*
 * Keeps a flat, sorted map from absolute path to file, folder or link, and answers the Files port
 * from it without touching the disk. The add methods build the tree a test wants, creating parents
 * on the way, and the port's own calls then read or change the same map. Queries that follow links
 * go through resolved, while those about the name itself look it up directly. The root is not
 * stored, so the checks that must accept it test for it by name.
 */
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Files.h"

namespace qv::test {

// Files kept in memory, for core tests that need a file system of their own making: absolute
// paths, parents made as needed, symbolic links followed where the port follows them (the
// last part of a path only; a folder given through a link is not looked into).
class MemoryFiles : public Files {
public:
    // Replaces whatever the path held before, unlike addDirectory, which leaves existing nodes
    // alone. This is also the one way to get an executable file, since createFile stores the flag
    // as false.
    void addFile(const std::string& path, std::string contents, bool executable = false) {
        addDirectory(parentOf(path));
        nodes_[path] = Node{Kind::file, std::move(contents), executable};
    }
    void addDirectory(const std::string& path) {
        // Walks from the path up to the root, so "/a/b" adds "/a/b" and then "/a". try_emplace
        // keeps a node already there, even a file or a link.
        for (std::string at = path; !at.empty() && at != "/"; at = parentOf(at)) nodes_.try_emplace(at, Node{Kind::directory, {}, false});
    }
    void addLink(const std::string& path, const std::string& target) {
        addDirectory(parentOf(path));
        nodes_[path] = Node{Kind::link, target, false};
    }

    ReadResult readSmallFile(const std::string& path, std::size_t maximumBytes) override {
        // A link with no target and a circle of links both give null here, so they read as
        // missing.
        const Node* node = followed(path);
        if (!node) return {ReadStatus::missing, {}, {}};
        if (node->kind != Kind::file) return {ReadStatus::notAFile, {}, {}};
        // The limit is inclusive: with a maximum of 10, ten bytes are read and eleven are too
        // large.
        if (node->contents.size() > maximumBytes) return {ReadStatus::tooLarge, {}, {}};
        return {ReadStatus::read, node->contents, {}};
    }
    std::error_code createFile(const std::string& path, std::string_view contents) override {
        // Looks at the name without following it, so a link blocks the creation even when its
        // target does not exist.
        if (nodes_.count(path)) return std::make_error_code(std::errc::file_exists);
        if (!isDirectory(parentOf(path))) return std::make_error_code(std::errc::no_such_file_or_directory);
        nodes_[path] = Node{Kind::file, std::string(contents), false};
        return {};
    }
    // createFile stores a whole file in one step, so no half-made one can be left to clear away.
    void removeAbandonedCreations(const std::string&, std::string_view) override {}
    std::string readHead(const std::string& path, std::size_t limit) override {
        const Node* node = followed(path);
        return node && node->kind == Kind::file ? node->contents.substr(0, limit) : std::string();
    }

    bool isDirectory(const std::string& path) override { return path == "/" || is(path, Kind::directory); }
    bool isRegularFile(const std::string& path) override { return is(path, Kind::file); }
    bool isExecutableFile(const std::string& path) override {
        const Node* node = followed(path);
        return node && node->kind == Kind::file && node->executable;
    }
    bool exists(const std::string& path) override { return path == "/" || followed(path) != nullptr; }
    // True for a link that leads nowhere, where exists is false.
    bool holdsEntry(const std::string& path) override { return nodes_.count(path) != 0; }
    std::optional<std::string> resolved(const std::string& path) override {
        std::string at = path;
        // The hop limit ends a circle such as "/a" to "/b" to "/a", which gives nullopt like a
        // broken link.
        for (int hops = 0; hops < maximumHops; ++hops) {
            const auto node = nodes_.find(at);
            if (node == nodes_.end()) return std::nullopt;
            if (node->second.kind != Kind::link) return at;
            at = targetOf(at, node->second.contents);
        }
        return std::nullopt;
    }
    std::optional<std::string> linkTarget(const std::string& path) override {
        const auto node = nodes_.find(path);
        if (node == nodes_.end() || node->second.kind != Kind::link) return std::nullopt;
        return node->second.contents;
    }
    std::optional<std::vector<Entry>> entries(const std::string& directory) override {
        if (!isDirectory(directory)) return std::nullopt;
        // The closing slash keeps "/ab" out of the listing of "/a". A further slash after the
        // prefix marks a deeper node, so "/a/b" is listed as "b" and "/a/b/c" is skipped.
        const std::string prefix = directory == "/" ? "/" : directory + "/";
        std::vector<Entry> found;
        for (const auto& [path, node] : nodes_)
            if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos)
                found.push_back({path.substr(prefix.size()), node.kind == Kind::link});
        return found;
    }

    // Folders have no modes here: every one is private.
    std::error_code createFolders(const std::string& path) override {
        // Checks the path and its ancestors for a file before adding anything, so a refused call
        // leaves the map unchanged.
        for (std::string at = path; !at.empty() && at != "/"; at = parentOf(at)) {
            const auto node = nodes_.find(at);
            if (node != nodes_.end() && node->second.kind == Kind::file)
                return std::make_error_code(std::errc::not_a_directory);
        }
        addDirectory(path);
        return {};
    }
    void keepPrivate(const std::string&) override {}
    std::error_code removeAll(const std::string& path) override {
        // Erases the node and what lies below it; a link goes without its target, and a path that
        // is not there still counts as success.
        std::erase_if(nodes_, [&path](const auto& node) { return node.first == path || node.first.starts_with(path + "/"); });
        return {};
    }
    [[noreturn]] void raise(const std::string& what, const std::string& path, std::error_code error) override {
        throw std::filesystem::filesystem_error(what, path, error);
    }

private:
    enum class Kind { file, directory, link };
    struct Node {
        Kind kind = Kind::file;
        // A file's bytes, or a link's target.
        std::string contents;
        bool executable = false;
    };
    static constexpr int maximumHops = 40;

    static std::string parentOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }
    static std::string targetOf(const std::string& link, const std::string& target) {
        // A relative target starts from the link's own folder: "/a/link" holding "b" leads to
        // "/a/b".
        return target.starts_with('/') ? target : parentOf(link) + "/" + target;
    }
    const Node* followed(const std::string& path) {
        const auto at = resolved(path);
        // resolved returns only keys it has found, so at cannot throw. The pointer stays good
        // until that node is erased.
        return at ? &nodes_.at(*at) : nullptr;
    }
    bool is(const std::string& path, Kind kind) {
        const Node* node = followed(path);
        return node && node->kind == kind;
    }

    std::map<std::string, Node> nodes_;
};

}  // namespace qv::test
