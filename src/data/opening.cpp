/*
 * Opens the embedded engine's attachment on a detached worker thread, so that a wait on another
 * program's lock does not freeze the window. It also turns the engine's failure text into French
 * messages and picks the engine's lock directory. OpenWithPatience and the worker share one
 * Attaching record through a shared pointer. The worker fills it and sets done under the mutex,
 * while the caller polls it every 40 ms and raises the progress window only once the patience has
 * run out. ChooseEngineLockDirectory sets FIREBIRD_LOCK in the process environment, so it has to
 * run before the first attachment.
 */
#include "data/opening.h"

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "core/dataset.h"
#include "data/ui.h"

namespace nav {

namespace {

// What the attaching thread and the waiting one share; the thread keeps it alive after the
// user gave up.
struct Attaching {
    std::mutex m;
    std::condition_variable cv;
    // done is set once by the worker, after it has either handed its result over or let it go.
    // abandoned is set only by the waiting side, under the mutex.
    bool done = false, abandoned = false;
    // Filled only while the waiting side is still there to adopt it.
    Firebird::IAttachment* att = nullptr;
    std::exception_ptr error;
};

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

// c is closed first, so it stays closed on every exit except success. It adopts the attachment
// only after the worker has finished with no error.
void OpenWithPatience(fb::Connection& c, const fb::ConnectParams& p, Ui& host, const std::string& what,
                      std::chrono::milliseconds patience) {
    c.close();
    auto job = std::make_shared<Attaching>();
    // The lambda captures job by shared pointer and p by value, so both stay alive if the user
    // gives up and this function returns while the engine is still waiting.
    std::thread([job, p] {
        Firebird::IAttachment* att = nullptr;
        std::exception_ptr error;
        try {
            att = fb::attachDatabase(p);
        } catch (...) {
            error = std::current_exception();
        }
        // The result is handed over under the lock. Either the worker sees abandoned already set
        // and lets the late attachment go itself, or the waiting side finds the result in job.
        std::lock_guard lock(job->m);
        if (job->abandoned) {
            // Nobody will adopt this attachment, so it is let go here.
            fb::detachDatabase(att);
        } else {
            job->att = att;
            job->error = error;
        }
        job->done = true;
        job->cv.notify_all();
    }).detach();

    const auto start = std::chrono::steady_clock::now();
    bool shown = false;
    std::unique_lock lock(job->m);
    while (!job->done) {
        // Wakes at least every 40 ms even without a notification, so the patience timer and the
        // give-up button keep being checked while the engine waits. A spurious wake just loops.
        job->cv.wait_for(lock, std::chrono::milliseconds(40));
        if (job->done) break;
        // The mutex is released while the interface runs, so the worker is never blocked on it
        // during event processing and may finish meanwhile.
        lock.unlock();
        // The progress window appears once, and only after the patience has passed: with the
        // default 700 ms, an attachment that arrives after 300 ms shows nothing.
        if (!shown && std::chrono::steady_clock::now() - start >= patience) {
            shown = true;
            host.showProgress();
            host.progressText("Ouverture du dossier",
                              what + "\rLe moteur de base de données attend qu'un autre programme de cet ordinateur "
                                     "libère son verrou.\rVous pouvez patienter ou abandonner.");
            host.offerGivingUp(true);
        }
        if (shown) host.processEvents();
        const bool gaveUp = shown && host.gaveUp();
        // done is checked again after relocking: if the worker finished during the events, its
        // result wins over the user's click and is adopted below.
        lock.lock();
        if (gaveUp && !job->done) {
            // Because the flag is set under the lock, a worker that has not yet taken the lock
            // will let its attachment go instead of storing it in job.
            job->abandoned = true;
            lock.unlock();
            host.offerGivingUp(false);
            host.closeProgress();
            // c was closed at the start and adopts nothing on this path, so it stays closed.
            throw Abort();
        }
    }
    // Copied out under the lock; once done is set, the worker no longer touches job.
    Firebird::IAttachment* att = job->att;
    std::exception_ptr error = job->error;
    lock.unlock();
    if (shown) {
        host.offerGivingUp(false);
        host.closeProgress();
    }
    // The engine's failure is rethrown on this thread exactly as it was raised on the worker.
    if (error) std::rethrow_exception(error);
    c.adopt(p, att);
}

// Matches the engine's English text by substrings, in a fixed order where the first match wins.
// The lock-directory test comes before the plain permission test, so a "Permission denied" that
// mentions firebird is reported as a lock-directory problem.
std::string FolderOpeningError(const std::string& folderName, const std::string& text) {
    std::string reason;
    if (contains(text, "already opened with engine instance") || contains(text, "probably already opened"))
        reason =
            "Ce dossier est déjà ouvert par un autre programme sur cet ordinateur (une autre fenêtre de zelva, "
            "Navette, ou un outil de Firebird).\rUn dossier local ne s'ouvre que dans un programme à la fois : "
            "fermez-le dans l'autre programme, puis ouvrez-le de nouveau.";
    else if (contains(text, "No such file or directory"))
        reason = "Le fichier du dossier est introuvable : il a peut-être été déplacé, renommé ou supprimé.";
    else if (contains(text, "lock files' directory") || (contains(text, "Permission denied") && contains(text, "firebird")))
        reason =
            "Le moteur de base de données ne peut pas écrire dans son répertoire de verrous.\rDétail : " + text;
    else if (contains(text, "Permission denied"))
        reason = "Vous n'avez pas le droit de lire ou de modifier le fichier de ce dossier.";
    else if (contains(text, "not a valid database") || contains(text, "file is not a valid"))
        reason = "Ce fichier n'est pas un dossier zelva, Navette valide (ou il est endommagé).";
    else
        reason = text;
    // \r is the line break these messages use.
    return "Impossible d'ouvrir le dossier \"" + folderName + "\".\r" + reason;
}

// Falls back to own unless standard is usable. A missing standard directory still counts as usable
// when this user may create it inside its parent.
std::string EngineLockDirectory(const std::string& standard, const std::string& own) {
    namespace fs = std::filesystem;
    // Filesystem errors land in ec instead of being thrown, so a path that cannot be examined
    // simply tests false.
    std::error_code ec;
    if (fs::is_directory(standard, ec)) {
        // The engine must read, write and enter the directory, hence all three rights.
        if (::access(standard.c_str(), R_OK | W_OK | X_OK) == 0) return standard;
        return own;
    }
    // The engine makes it when it is missing: it must be possible to.
    const fs::path parent = fs::path(standard).parent_path();
    if (fs::is_directory(parent, ec) && ::access(parent.c_str(), W_OK | X_OK) == 0) return standard;
    return own;
}

std::string ChooseEngineLockDirectory(const std::function<std::string()>& userDirectory) {
    // A non-empty FIREBIRD_LOCK that is already set wins and is left untouched; an empty one
    // counts as unset.
    if (const char* set = std::getenv("FIREBIRD_LOCK"); set && *set) return set;
    const std::string standard = "/tmp/firebird";
    // With an empty own, the answer equals standard only when standard is usable, so userDirectory
    // is not called in that case.
    if (EngineLockDirectory(standard, std::string()) == standard) return standard;
    const std::string own = userDirectory() + "/firebird";
    {
        std::error_code ec;
        // A creation failure is swallowed by ec; the variable is set either way.
        std::filesystem::create_directories(own, ec);
        ::setenv("FIREBIRD_LOCK", own.c_str(), 1);
    }
    return own;
}

}  // namespace nav
