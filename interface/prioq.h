// prioq: thread-safe priority queues behind a binary-stable interface.
//
// This header is everything a host needs. It is self-contained and compiles
// in C++ hosts of any standard, C++98 and C++03 included (with MSVC back to
// Visual Studio 2008, whose headers have no <stdint.h>), with or without
// <windows.h>, and in C hosts (C99 or later; see "C hosts" below). The host
// guide is docs/guide.md in the sources; a package has it in its
// documentation: share/doc/prioq/guide.md in an archive or SDK,
// /usr/share/doc/libprioq-dev/guide.md from the Debian package.
//
// Binary contract
// ---------------
// A host obtains a queue from CreateQueue, calls its operations through the
// CQueue pointer, and gives it back to DeleteQueue. CQueue is a pure
// interface: its virtual table holds the destructor first, then the eleven
// operations in exactly the order declared below. That order is fixed for
// good; hosts reach each operation by its slot, so new operations, if any,
// only ever go after Close.
//
// Windows has a prioq.dll for each architecture; a process loads the one of
// its own. The two exported functions carry plain, undecorated names on
// both.
//   * 32-bit (x86): the operations use the platform's member-function
//     convention (__thiscall), the two exported functions __cdecl.
//   * 64-bit (x64): there is one calling convention, the x64 one, for the
//     operations and the functions alike. Keys, values, priorities and
//     status codes stay 32 bits; only the pointers widen to 64.
// For each architecture, two builds exist, one per C++ ABI:
//   * the MSVC-ABI build (clang + lld-link, no C runtime) serves hosts built
//     with MSVC or clang-cl: one destructor slot (the deleting destructor),
//     then the operations, as listed above. This is the DLL most Windows
//     hosts want.
//   * the GNU-ABI build (MinGW-w64) serves hosts built with MinGW g++. That
//     ABI gives a virtual destructor two slots (complete and deleting), so
//     the operations start one slot later and an MSVC-built host must not
//     use it.
// On Linux, libprioq.so exports the same two functions and uses the Itanium
// C++ ABI of g++ and clang.
//
// Threads
// -------
// Every CQueue operation may be called from any number of threads at once.
// Each takes the queue's own lock and releases it before returning; no
// operation calls back into the host. DeleteQueue is the exception: it must
// be the last call on a queue, with no other call on it running or to come.
//
// Errors
// ------
// No exception ever leaves the library. Operations that can fail return an
// HRESULT; a failed call changes nothing in the queue and writes nothing
// through its out-pointer.
//
// Memory
// ------
// CreateQueue allocates the queue. Its entries live in storage of its own,
// 32 bytes an entry on every target, in blocks: the first Push allocates a
// block for 32 entries (1 KB) and a table of the blocks (a few hundred
// bytes); a Push that finds every slot used doubles the first block, up to
// 1,024 entries (32 KB), or adds another block of 1,024, now and then with
// a larger table. Each block after the first also keeps a byte of each
// entry's key and one of its value (34 KB a block), so that a search no
// index answers yet reads those and not the entries. Nothing else grows
// it. A Push whose storage cannot grow returns E_OUTOFMEMORY with the
// queue unchanged; a Push that is refused (the queue is full or closed)
// allocates nothing.
// A removal frees its entry's slot, which a later Push takes before any
// other (the most recently freed first), so a queue that holds steady never
// asks the heap for anything. Removals also give storage back, always after
// releasing the lock: the highest block once it is empty and the others
// have room for half a block; while the blocks hold more than twice the
// entries and a block more, each removal moves up to two entries out of the
// highest block; and a first block left alone halves once a quarter of it or
// less is used. Halving the first block, or the table, allocates the smaller
// one first; a removal that cannot keeps the larger, and a later one tries
// again. So a queue of n entries holds at most 2n + 2,049 entries'
// room (twice its entries' bytes and 68 KB), however many it held before and
// whichever of its entries stay; a queue of a few entries, or an emptied
// one, a first block of 32 and its table: about 1.1 KB beyond a new queue.
// DeleteQueue frees everything the queue holds. A queue takes up to
// 2^32 - 1 entries, as memory allows.
//
// A queue of more than a hundred or so entries into whose middle entries
// are pushed keeps an index of its priorities in nodes of its own: about
// one node of a few hundred bytes for every fifteen entries at most, and a
// spare for each level of the index, allocated by the pushes that need
// them, each before the push changes anything, and freed as their entries
// leave, or all at once when the queue falls below a few dozen entries or
// is deleted. The nodes at the bottom of the index, nearly all of them,
// live thirty to a block (8 KB): a block goes back as its last node
// leaves, and removals move nodes out of the emptiest block whenever more
// than a quarter of the room is unused, so the blocks hold at most a
// third more room than their nodes, or sixty nodes' more (16 KB). Freed
// nodes and blocks, like storage, go back after the queue's lock is
// released. A Push whose node cannot be allocated returns E_OUTOFMEMORY,
// as when its storage cannot grow, with the queue unchanged. Removals never
// allocate a node.
//
// A queue of more than a few dozen entries whose search by key or by value
// (PopByKey, PopByKeyIfUnmarked, RemoveByValue) has to look past its first
// few dozen entries keeps an index for that word from then on: a table of
// its own, about three bytes per entry for both words together (never fewer
// than 16 buckets a word, so up to 128 bytes in a small queue), allocated
// by that search and resized by later pushes and removals as the queue
// grows and shrinks, freed when the queue falls below a few entries or is
// deleted. No call builds or resizes a table whole: each fills a new table
// and moves a few hundred entries into it, so for the calls a move takes
// (a few per thousand entries) the old table is kept beside the new one,
// and while the first table of a word is built, a search that cannot
// wait for it reads the blocks' bytes of that word; the old table goes
// when the move ends, freed, as storage is, after the queue's lock is
// released. A table that cannot be allocated never changes a status, the
// queue's entries or their order: the queue goes on with the table it has,
// or searches without one. Nothing else allocates.

#ifndef PRIOQ_INTERFACE_PRIOQ_H_
#define PRIOQ_INTERFACE_PRIOQ_H_

#if defined(__cplusplus)
// C++11 and later have <cstdint>. C++98 and C++03 take the types from
// <stdint.h>, which their compilers have too, except MSVC before Visual
// Studio 2010 (_MSC_VER 1600): there they are defined here, as the
// <stdint.h> of later MSVCs defines them (int, unsigned int). MSVC keeps
// __cplusplus at 199711L; _MSVC_LANG, where there is one, gives its standard.
#if __cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L)
#define PRIOQ_CXX11 1
#endif
#if defined(PRIOQ_CXX11) && defined(__has_include)
#if __has_include(<cstdint>)
#include <cstdint>
#define PRIOQ_HAS_CSTDINT 1
#endif
#endif

#if defined(PRIOQ_HAS_CSTDINT)
#undef PRIOQ_HAS_CSTDINT
#elif defined(_MSC_VER) && _MSC_VER < 1600
namespace std {
typedef int int32_t;
typedef unsigned int uint32_t;
}  // namespace std
#else
// C++98, C++03, or a freestanding Windows build without a C++ library: the
// compiler's own <stdint.h> has the same types in the global namespace.
#include <stdint.h>
namespace std {
using ::int32_t;
using ::uint32_t;
}  // namespace std
#endif
#else
#include <stdint.h>
#endif

#if defined(_WIN32) && defined(__has_include)
#if __has_include(<windows.h>)
#include <windows.h>
#endif
#endif

// ---------------------------------------------------------------------------
// Status codes. Zero is success; a set top bit means failure. Where the
// platform defines a name, its own definition is used.

#if defined(__cplusplus)
#if defined(_WIN32)
typedef long HRESULT;  // the platform's own type: 32 bits on Windows
#else
typedef std::int32_t HRESULT;
#endif
#define PRIOQ_CAST(type, value) static_cast<type>(value)
#define PRIOQ_UINT32 std::uint32_t
#else
// C allows a typedef once (before C11): <windows.h> marks its own.
#if defined(_WIN32)
#if !defined(_HRESULT_DEFINED)
#define _HRESULT_DEFINED
typedef long HRESULT;
#endif
#else
typedef int32_t HRESULT;
#endif
#define PRIOQ_CAST(type, value) ((type)(value))
#define PRIOQ_UINT32 uint32_t
#endif

#define PRIOQ_HRESULT(bits) PRIOQ_CAST(HRESULT, PRIOQ_CAST(PRIOQ_UINT32, bits))

#ifndef SUCCEEDED
#define SUCCEEDED(hr) (PRIOQ_CAST(HRESULT, hr) >= 0)
#endif
#ifndef FAILED
#define FAILED(hr) (PRIOQ_CAST(HRESULT, hr) < 0)
#endif
#ifndef FACILITY_ITF
#define FACILITY_ITF 4
#endif

// The statuses, each under its meaning (prioq_status.hpp gives hosts the
// same words, and a test holds them to these).

// Success.
#ifndef S_OK
#define S_OK PRIOQ_HRESULT(0x00000000u)
#endif
// A required pointer argument is null.
#ifndef E_INVALIDARG
#define E_INVALIDARG PRIOQ_HRESULT(0x80070057u)
#endif
// An allocation failed.
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY PRIOQ_HRESULT(0x8007000Eu)
#endif
// Destruction raised an exception.
#ifndef E_FAIL
#define E_FAIL PRIOQ_HRESULT(0x80004005u)
#endif
// Push on a closed queue.
#ifndef E_UNEXPECTED
#define E_UNEXPECTED PRIOQ_HRESULT(0x8000FFFFu)
#endif

// The queue's own failures, in the interface-specific facility.
#define PRIOQ_MAKE_ITF_ERROR(code) \
  PRIOQ_HRESULT(0x80000000u | (PRIOQ_CAST(PRIOQ_UINT32, FACILITY_ITF) << 16) | (code))

// Push on a queue that holds its limit of entries.
#define E_QUEUE_FULL PRIOQ_MAKE_ITF_ERROR(700u)
// The queue holds no entry.
#define E_QUEUE_EMPTY PRIOQ_MAKE_ITF_ERROR(701u)
// No entry meets the operation's condition.
#define E_QUEUE_NOT_FOUND PRIOQ_MAKE_ITF_ERROR(702u)
// The entry found by key is marked.
#define E_QUEUE_ITEM_MARKED PRIOQ_MAKE_ITF_ERROR(703u)

// ---------------------------------------------------------------------------
// Calling convention and linkage of the two exported functions.

#if defined(_WIN32)
#define PRIOQ_CALL __cdecl
#if defined(PRIOQ_BUILDING_LIBRARY)
#define PRIOQ_API __declspec(dllexport)
#else
#define PRIOQ_API __declspec(dllimport)
#endif
#else
#define PRIOQ_CALL
#if defined(PRIOQ_BUILDING_LIBRARY)
#define PRIOQ_API __attribute__((visibility("default")))
#else
#define PRIOQ_API
#endif
#endif

// ---------------------------------------------------------------------------
// The queue.
//
// A queue holds entries of three 32-bit words: a key, a value and a signed
// priority. Entries stand in descending order of priority and, among equal
// priorities, in the order in which they were pushed ("queue order"; the
// first entry in it is the head). Keys and values are opaque: the queue
// stores them, compares them for equality and hands values back; it never
// dereferences or frees what they stand for. Several entries may share a key,
// a value, or both.
//
// An entry can be marked (see MarkNext). A mark is never cleared; a marked
// entry stays queued until Pop, PopByKey or RemoveByValue removes it.
//
// A queue can be limited to a number of entries (SetMaxSize) and closed
// (Close), after which Push refuses new entries while everything else goes
// on working.
#if defined(__cplusplus)
class CQueue {
 public:
  // Destroys the queue and every entry it still holds. Hosts call
  // DeleteQueue instead of deleting the pointer themselves, so that the
  // memory is freed by the library that allocated it.
  virtual ~CQueue() {}

  // Queues a new, unmarked entry after every entry whose priority is greater
  // than or equal to `priority` (so equal priorities keep push order).
  // Returns, in the order tested:
  //   E_QUEUE_FULL   a limit is set and the queue holds that many entries
  //                  (tested before the closed state)
  //   E_UNEXPECTED   the queue is closed
  //   E_OUTOFMEMORY  the entry, or a node of the index of priorities, could
  //                  not be allocated (see Memory)
  //   S_OK           the entry is queued
  // Thread-safe. An entry not above the last one's priority, or above the
  // head's, is linked in at once; in a large queue, one in between finds
  // its place through an index of the priorities queued, in time
  // logarithmic in their number (and, once in the queue's life for each
  // entry already queued, the upkeep of bringing it into the index).
  virtual HRESULT Push(std::uint32_t key, std::uint32_t value, std::int32_t priority) = 0;

  // Removes the head, marked or not, and stores its value in *pValue.
  // Returns, in the order tested:
  //   E_QUEUE_EMPTY  the queue holds no entry (even when pValue is null)
  //   E_INVALIDARG   pValue is null
  //   S_OK           the head was removed
  // Thread-safe. Constant time, but for the upkeep of the queue's indexes
  // (logarithmic in the number of priorities queued).
  virtual HRESULT Pop(std::uint32_t* pValue) = 0;

  // Removes the first entry in queue order whose key equals `key`, marked or
  // not, and stores its value in *pValue. Later entries with the same key
  // stay. Returns, in the order tested:
  //   E_QUEUE_EMPTY      the queue holds no entry (even when pValue is null)
  //   E_INVALIDARG       pValue is null
  //   E_QUEUE_NOT_FOUND  no entry carries the key
  //   S_OK               the entry was removed
  // Thread-safe. In a large queue, expected constant time through the index
  // by key while keys are distinct or nearly so, a miss included; it never
  // passes more entries than a walk from the head to the first match. The
  // search that starts the index, and for the few calls after it that build
  // it, a search may read the entries in the order of their storage
  // instead, which costs a fraction of that walk (see Memory).
  virtual HRESULT PopByKey(std::uint32_t key, std::uint32_t* pValue) = 0;

  // Sets the most entries the queue accepts; 0 lifts the limit. Entries
  // already queued stay even when there are more of them than the new limit;
  // only later pushes see it. Cannot fail. Thread-safe; constant time.
  virtual void SetMaxSize(std::uint32_t maxSize) = 0;

  // Returns the limit set by SetMaxSize; 0, the initial value, means none.
  // Cannot fail. Thread-safe; constant time.
  virtual std::uint32_t GetMaxSize() = 0;

  // Returns true when the queue holds no entry, marked or not. Cannot fail.
  // Thread-safe; constant time.
  virtual bool IsEmpty() = 0;

  // Removes the first entry in queue order whose value equals `value`,
  // marked or not. Hands nothing back. Returns, in the order tested:
  //   E_QUEUE_EMPTY      the queue holds no entry
  //   E_QUEUE_NOT_FOUND  no entry carries the value
  //   S_OK               the entry was removed
  // Thread-safe. As PopByKey, through the index by value.
  virtual HRESULT RemoveByValue(std::uint32_t value) = 0;

  // Marks the first unmarked entry in queue order and stores its value in
  // *pValue; the entry stays queued, in its place. This is the first phase
  // of two-phase consumption: the consumer later removes the entry with
  // RemoveByValue, PopByKey or Pop. Concurrent callers always receive
  // different entries. Returns, in the order tested:
  //   E_INVALIDARG       pValue is null (whatever the queue holds)
  //   E_QUEUE_EMPTY      the queue holds no entry
  //   E_QUEUE_NOT_FOUND  every entry is marked
  //   S_OK               the entry was marked
  // Thread-safe. Amortised constant time while claims are completed in
  // about the order they were made: the search starts where the last one
  // ended, and never passes more entries than a walk from the head to the
  // first unmarked entry.
  virtual HRESULT MarkNext(std::uint32_t* pValue) = 0;

  // Removes the first unmarked entry in queue order and stores its value in
  // *pValue. Never takes an entry that MarkNext has handed out. Returns, in
  // the order tested:
  //   E_INVALIDARG       pValue is null (whatever the queue holds)
  //   E_QUEUE_EMPTY      the queue holds no entry
  //   E_QUEUE_NOT_FOUND  every entry is marked
  //   S_OK               the entry was removed
  // Thread-safe. As MarkNext.
  virtual HRESULT PopNextUnmarked(std::uint32_t* pValue) = 0;

  // Looks up the first entry in queue order whose key equals `key` and, if
  // it is unmarked, removes it and stores its value in *pValue. If that
  // first entry is marked, nothing is removed, even when a later entry with
  // the same key is unmarked. Returns, in the order tested:
  //   E_INVALIDARG         pValue is null (whatever the queue holds)
  //   E_QUEUE_EMPTY        the queue holds no entry
  //   E_QUEUE_NOT_FOUND    no entry carries the key
  //   E_QUEUE_ITEM_MARKED  the first entry with the key is marked
  //   S_OK                 the entry was removed
  // Thread-safe. As PopByKey.
  virtual HRESULT PopByKeyIfUnmarked(std::uint32_t key, std::uint32_t* pValue) = 0;

  // Closes the queue for good: every later Push returns E_UNEXPECTED (or
  // E_QUEUE_FULL when the queue is also full). Everything else goes on
  // working, so consumers can drain what is left. Closing twice changes
  // nothing. Cannot fail. Thread-safe; constant time.
  virtual void Close() = 0;

#if defined(PRIOQ_CXX11)
  CQueue(const CQueue&) = delete;
  CQueue& operator=(const CQueue&) = delete;
#else
 private:  // not copyable, the C++98 way: declared, never defined
  CQueue(const CQueue&);
  CQueue& operator=(const CQueue&);
#endif

 protected:
  CQueue() {}
};

#else  // C

// ---------------------------------------------------------------------------
// C hosts.
//
// In C, as in the C headers of COM interfaces, a CQueue is a struct whose
// first member points to its virtual table, CQueueVtbl: one function pointer
// per slot, in slot order, each with the calling convention the C++ ABI
// gives the method. Every operation takes the queue as its first argument
// and behaves exactly as the C++ operation of the same name above (the same
// statuses in the same order, the same thread safety). The macros
// CQueue_Push(queue, key, value, priority) and so on make each call; they
// evaluate `queue` twice.
//
// The slots before Push are the destructor's, and the C++ ABI decides them:
//   * MSVC ABI (MSVC, clang-cl: _MSC_VER is defined): one slot, the deleting
//     destructor, DeleteSelf(queue, flags); with flags 1 it destroys the
//     queue and frees it, as DeleteQueue does.
//   * GNU ABI (MinGW, and Linux's Itanium ABI): two slots, DestroySelf, which
//     destroys the queue but frees nothing, then DeleteSelf(queue), which
//     destroys and frees it, as DeleteQueue does.
// A host gives a queue back with DeleteQueue; the destructor slots are
// listed because the operations come after them.
//
// On 32-bit Windows the methods are __thiscall: the queue in ECX, the other
// arguments on the stack, popped by the callee. GCC and clang (clang-cl
// too) declare that for C with __attribute__((thiscall)). MSVC's C compiler
// has no __thiscall outside C++; there, and wherever PRIOQ_C_METHODS_FASTCALL
// is defined before this header, the methods are declared __fastcall with an
// unused second parameter: __fastcall passes the first two arguments in ECX
// and EDX, the rest on the stack, and the callee pops them, so the queue
// reaches ECX as __thiscall has it. The CQueue_ macros pass that extra
// argument. Everywhere else (64-bit Windows, Linux) a method is a plain
// function whose first argument is the queue.

typedef struct CQueue CQueue;

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#if defined(PRIOQ_C_METHODS_FASTCALL) || !(defined(__GNUC__) || defined(__clang__))
#if (defined(__GNUC__) || defined(__clang__)) && !defined(_MSC_VER)
#define PRIOQ_METHOD __attribute__((fastcall))
#else
#define PRIOQ_METHOD __fastcall  // MSVC's spelling, which clang-cl shares
#endif
#define PRIOQ_THIS CQueue *This, void *unusedEdx
#define PRIOQ_SELF(queue) (queue), (void*)0
#else
#define PRIOQ_METHOD __attribute__((thiscall))
#define PRIOQ_THIS CQueue* This
#define PRIOQ_SELF(queue) (queue)
#endif
#else
#define PRIOQ_METHOD
#define PRIOQ_THIS CQueue* This
#define PRIOQ_SELF(queue) (queue)
#endif

// GCC applies thiscall in C too, but warns about it under -pedantic.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#endif
typedef struct CQueueVtbl {
#if defined(_MSC_VER)
  void*(PRIOQ_METHOD* DeleteSelf)(PRIOQ_THIS, unsigned int flags);
#else
  void(PRIOQ_METHOD* DestroySelf)(PRIOQ_THIS);
  void(PRIOQ_METHOD* DeleteSelf)(PRIOQ_THIS);
#endif
  HRESULT(PRIOQ_METHOD* Push)(PRIOQ_THIS, uint32_t key, uint32_t value, int32_t priority);
  HRESULT(PRIOQ_METHOD* Pop)(PRIOQ_THIS, uint32_t* pValue);
  HRESULT(PRIOQ_METHOD* PopByKey)(PRIOQ_THIS, uint32_t key, uint32_t* pValue);
  void(PRIOQ_METHOD* SetMaxSize)(PRIOQ_THIS, uint32_t maxSize);
  uint32_t(PRIOQ_METHOD* GetMaxSize)(PRIOQ_THIS);
  _Bool(PRIOQ_METHOD* IsEmpty)(PRIOQ_THIS);
  HRESULT(PRIOQ_METHOD* RemoveByValue)(PRIOQ_THIS, uint32_t value);
  HRESULT(PRIOQ_METHOD* MarkNext)(PRIOQ_THIS, uint32_t* pValue);
  HRESULT(PRIOQ_METHOD* PopNextUnmarked)(PRIOQ_THIS, uint32_t* pValue);
  HRESULT(PRIOQ_METHOD* PopByKeyIfUnmarked)(PRIOQ_THIS, uint32_t key, uint32_t* pValue);
  void(PRIOQ_METHOD* Close)(PRIOQ_THIS);
} CQueueVtbl;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

struct CQueue {
  const CQueueVtbl* lpVtbl;
};

#define CQueue_Push(queue, key, value, priority) \
  ((queue)->lpVtbl->Push(PRIOQ_SELF(queue), (key), (value), (priority)))
#define CQueue_Pop(queue, pValue) ((queue)->lpVtbl->Pop(PRIOQ_SELF(queue), (pValue)))
#define CQueue_PopByKey(queue, key, pValue) \
  ((queue)->lpVtbl->PopByKey(PRIOQ_SELF(queue), (key), (pValue)))
#define CQueue_SetMaxSize(queue, maxSize) \
  ((queue)->lpVtbl->SetMaxSize(PRIOQ_SELF(queue), (maxSize)))
#define CQueue_GetMaxSize(queue) ((queue)->lpVtbl->GetMaxSize(PRIOQ_SELF(queue)))
#define CQueue_IsEmpty(queue) ((queue)->lpVtbl->IsEmpty(PRIOQ_SELF(queue)))
#define CQueue_RemoveByValue(queue, value) \
  ((queue)->lpVtbl->RemoveByValue(PRIOQ_SELF(queue), (value)))
#define CQueue_MarkNext(queue, pValue) ((queue)->lpVtbl->MarkNext(PRIOQ_SELF(queue), (pValue)))
#define CQueue_PopNextUnmarked(queue, pValue) \
  ((queue)->lpVtbl->PopNextUnmarked(PRIOQ_SELF(queue), (pValue)))
#define CQueue_PopByKeyIfUnmarked(queue, key, pValue) \
  ((queue)->lpVtbl->PopByKeyIfUnmarked(PRIOQ_SELF(queue), (key), (pValue)))
#define CQueue_Close(queue) ((queue)->lpVtbl->Close(PRIOQ_SELF(queue)))
#if defined(_MSC_VER)
#define CQueue_DeleteSelf(queue) ((queue)->lpVtbl->DeleteSelf(PRIOQ_SELF(queue), 1u))
#else
#define CQueue_DeleteSelf(queue) ((queue)->lpVtbl->DeleteSelf(PRIOQ_SELF(queue)))
#endif

#endif  // C

// ---------------------------------------------------------------------------
// Exported functions, under plain, undecorated names.

#if defined(__cplusplus)
extern "C" {
#endif

// Creates an open, empty queue with no limit and stores it in *ppQueue.
// Returns:
//   E_INVALIDARG   ppQueue is null; nothing is allocated
//   E_OUTOFMEMORY  the queue could not be allocated; *ppQueue is untouched
//   S_OK           *ppQueue holds the new queue, owned by the caller until
//                  it is passed to DeleteQueue
// Thread-safe: takes no lock and touches no shared state.
PRIOQ_API HRESULT PRIOQ_CALL CreateQueue(CQueue** ppQueue);

// Destroys a queue made by CreateQueue, freeing every entry it still holds.
// It must be the last call on that queue: no other thread may be inside one
// of its operations or enter one later, and a queue is deleted once.
// Returns:
//   E_INVALIDARG   pQueue is null; nothing happens
//   E_FAIL         destruction raised an exception; do not use pQueue again
//   S_OK           the queue is gone
PRIOQ_API HRESULT PRIOQ_CALL DeleteQueue(CQueue* pQueue);

#if defined(__cplusplus)
}  // extern "C"
#endif

// Types for hosts that look the functions up at run time (dlsym,
// GetProcAddress) under the names "CreateQueue" and "DeleteQueue".
typedef HRESULT(PRIOQ_CALL* PFN_CREATE_QUEUE)(CQueue** ppQueue);
typedef HRESULT(PRIOQ_CALL* PFN_DELETE_QUEUE)(CQueue* pQueue);

#undef PRIOQ_CXX11

#endif  // PRIOQ_INTERFACE_PRIOQ_H_
