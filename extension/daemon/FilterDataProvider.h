// Decides, for every new outbound flow, whether its host name or a parent
// domain of it is on the domain lists the application handed over, and
// drops those flows. Bytes of another protocol are allowed; bytes that run
// past what the readers keep before they name a host are reset.
//
// Called from the packet thread (flows), the control thread (the
// configuration) and the list watcher (the domain file). The lists are
// parsed off the packet thread and swapped in whole (PublishedLists), so a
// decision never waits for a parse; one lock guards the held bytes and is
// never held while a host is matched or a packet decrypted.
#pragma once

#include "DomainSet.h"
#include "FilterFlow.h"
#include "HostNameReaders.h"
#include "PublishedLists.h"
#include "UntrustedFile.h"

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qvfilter {

class FilterDataProvider {
public:
    static constexpr size_t kPeekBytes = 2048;
    // The longest ClientHello, with the headers of the records it may span
    // (at least 16 KiB of it each), and then some.
    static constexpr size_t kMaxHeldBytes = kMaxClientHelloBytes + 1024;
    static constexpr size_t kMaxHeldFlows = 400;
    // Bytes held for all waiting flows together; the longest-waiting flows
    // are forgotten beyond it.
    static constexpr size_t kMaxHeldTotalBytes = 16 * 1024 * 1024;

    // A place of the domain file and who may own the file there.
    struct ListPlace {
        std::string path;
        std::vector<uid_t> allowedOwners;
    };
    using ListPlacesFunction = std::function<std::vector<ListPlace>()>;

    using Digest = std::array<uint8_t, 32>;

    struct Counters {
        uint64_t newFlows = 0;
        uint64_t peekedFlows = 0;
        uint64_t droppedFlows = 0;
        uint64_t evictedFlows = 0; // waiting flows forgotten to make room
        uint64_t resetFlows = 0; // flows reset because their start was not read or ran past the readers' bounds
    };

    explicit FilterDataProvider(ListPlacesFunction listPlaces, size_t maxFileBytes = 64 * 1024 * 1024);

    void startFilter();
    void stopFilter(int reason);

    NewFlowVerdict handleNewFlow(const FilterFlow& flow);
    DataVerdict handleOutboundData(const FilterFlow& flow, uint64_t readBytesStartOffset, ByteView readBytes);
    void handleOutboundDataComplete(const FilterFlow& flow);

    // The verdict on a flow whose host was read from its bytes (logs and
    // counts a drop). One trailing "." is not part of the name. `port`: the
    // flow's destination port, for entries that name one.
    DataVerdict dataVerdict(std::string_view host, uint16_t port = 0);

    // The configuration's "domains" text; parsed here, once per change.
    // False when the previous list stays in use (no memory for this one).
    bool setConfiguredDomainsText(std::string_view text);

    // Whether `text` lacks a name of the configuration's list in use (read
    // as the filter reads it); true when that cannot be told.
    // The list it builds is kept for setConfiguredDomainsText of the same
    // text, until forgetCheckedList.
    bool dropsConfiguredNames(std::string_view text);
    void forgetCheckedList();
    // Until `until` (seconds since 1970), a read of the domain file that
    // lacks names of the file's list in use keeps them: the list is held.
    void keepFileNamesUntil(double until) { m_keepFileNamesUntil = until; }
    // The names kept that way since the last call, one a line.
    std::string takeLostFileNames();

    // Reads the domain files again when they changed (or always, with
    // `force`). Never called on the packet thread: a big list takes a while.
    // `configuredText`: the text the configuration's list in use was parsed
    // from, when the caller still holds it (the file is compared with it).
    void reloadLists(bool force, std::string_view configuredText = {});
    // A SAVE is being received or a LOAD served (true), or it ended
    // (false); counted.
    void saveArriving(bool arriving);
    // The file watcher's reloadLists(false). While a SAVE is being received
    // or a LOAD served it waits (up to kMaxWaitForSave): the application
    // writes the domain file, loads the configuration and saves it with the
    // same text, and the save then reads the file against the text in hand
    // instead of parsing it again. A file left unread is read at the
    // watcher's next look.
    void reloadListsUnlessSaveArriving();
    static constexpr std::chrono::milliseconds kMaxWaitForSave { 2000 };
    // `port`: the flow's destination port, for entries that name one.
    bool isBlocked(std::string_view host, uint16_t port = 0) const;
    std::vector<uint16_t> listedPorts() const;
    uint64_t listGeneration() const { return m_lists.generation(); }
    std::vector<std::string> listPaths() const;
    bool ruleSetIsEmpty() const;
    // The flow's bytes so far; empty while fewer than waitForHeldBytes asked
    // for are held, none after a gap (the held bytes are then forgotten).
    std::optional<Bytes> appendOutboundBytes(uint64_t flowIdentifier, uint64_t startOffset, ByteView bytes);
    void waitForHeldBytes(uint64_t flowIdentifier, size_t size);
    void forgetHeldBytes(uint64_t flowIdentifier);

    size_t fileDomainCount() const;
    // Why the domain file was last refused ("none" when it was read).
    const char* fileProblem() const { return UntrustedFile::problemWord(m_fileProblem.load()); }
    size_t configuredDomainCount() const;
    size_t heldFlowCount() const;
    Counters counters() const;

    static std::optional<std::string> hostFromFlow(const FilterFlow& flow);
    static std::optional<int> remotePort(const FilterFlow& flow);
    static bool shouldPeek(const FilterFlow& flow);

private:
    using SetPointer = std::shared_ptr<const DomainSet>;
    NewFlowVerdict newFlowVerdict(const std::string& host, uint16_t port);
    // The verdict on a flow read as far as it goes without a host: allowed,
    // unless bytes before the ones read never reached the reader.
    DataVerdict unreadVerdict(const FilterFlow& flow, bool bytesMissing);
    DataVerdict beyondBoundsVerdict(const FilterFlow& flow);
    std::vector<ListPlace> currentPlaces() const;
    static SetPointer parseList(const std::vector<std::string_view>& texts);
    // `next`, with the names of the file's list in use it lacks while the
    // list is held.
    SetPointer keepHeldFileNames(SetPointer next, const DomainLists& current);

    ListPlacesFunction m_listPlaces;
    size_t m_maxFileBytes;

    mutable std::mutex m_lock;
    struct Held {
        Bytes bytes;
        uint64_t touched = 0; // order of the last append: the smallest waited longest
        size_t wanted = 0; // not worth reading again before this many are held
    };
    size_t m_heldTotal = 0;
    std::unordered_map<uint64_t, Held> m_scratch;
    uint64_t m_touches = 0;
    std::chrono::steady_clock::time_point m_lastEvictionLog {};
    uint64_t m_evictionsLogged = 0;

    PublishedLists m_lists;
    // One change of the lists at a time; guards what follows.
    std::mutex m_reloadLock;
    // SHA-256 of the texts the two sets were parsed from (none for the file
    // set unless exactly one file was read).
    std::optional<Digest> m_configuredDigest;
    size_t m_configuredBytes = 0;
    std::optional<Digest> m_fileDigest;
    // The list dropsConfiguredNames last built, and its text's digest.
    struct Checked {
        Digest digest {};
        SetPointer set;
    } m_checked;
    // The configuration's digest when the domain files were last read.
    std::optional<Digest> m_configuredDigestAtFileRead;
    std::string m_listStamp;
    // The refusal logged last (place and cause), so each change of cause is
    // logged once, however often the file is looked at.
    std::string m_loggedFileProblem;
    std::atomic<int> m_savesArriving { 0 };
    // Since when the watcher's reloads wait for a save (the watcher's own).
    std::optional<std::chrono::steady_clock::time_point> m_waitingForSaveSince;
    std::atomic<double> m_keepFileNamesUntil { 0 };
    std::string m_lostFileNames;
    std::atomic<UntrustedFile::Problem> m_fileProblem { UntrustedFile::Problem::none };
    std::atomic<uint64_t> m_newFlows { 0 };
    std::atomic<uint64_t> m_peekedFlows { 0 };
    std::atomic<uint64_t> m_droppedFlows { 0 };
    std::atomic<uint64_t> m_evictedFlows { 0 };
    std::atomic<uint64_t> m_resetFlows { 0 };
};

} // namespace qvfilter
