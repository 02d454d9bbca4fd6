// Lock annotations for clang's thread-safety analysis (-Wthread-safety):
// they tell the compiler which lock guards which field and which functions
// run with it held, so that an access outside the lock fails a build with
// PRIOQ_THREAD_SAFETY_ANALYSIS on (the `clang` and `fuzz` presets). Other
// compilers see nothing; the annotations change no code.

#ifndef PRIOQ_PLATFORM_THREAD_ANNOTATIONS_H_
#define PRIOQ_PLATFORM_THREAD_ANNOTATIONS_H_

#if defined(__clang__)
#define PRIOQ_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define PRIOQ_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define PRIOQ_CAPABILITY(name) PRIOQ_THREAD_ANNOTATION(capability(name))

// A type whose objects hold a lock from construction to destruction.
#define PRIOQ_SCOPED_CAPABILITY PRIOQ_THREAD_ANNOTATION(scoped_lockable)

// A field read or written only with `lock` held.
#define PRIOQ_GUARDED_BY(lock) PRIOQ_THREAD_ANNOTATION(guarded_by(lock))

// A pointer whose target is read or written only with `lock` held.
#define PRIOQ_PT_GUARDED_BY(lock) PRIOQ_THREAD_ANNOTATION(pt_guarded_by(lock))

// A function that takes the lock, or gives it back; with no argument, the
// lock is the object itself (or, for a scoped one, the lock it holds).
#define PRIOQ_ACQUIRE(...) PRIOQ_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define PRIOQ_RELEASE(...) PRIOQ_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

// A function called only with the lock held, or only without it.
#define PRIOQ_REQUIRES(...) PRIOQ_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define PRIOQ_EXCLUDES(...) PRIOQ_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// A function the analysis leaves alone; each use says why it is safe.
#define PRIOQ_NO_THREAD_SAFETY_ANALYSIS PRIOQ_THREAD_ANNOTATION(no_thread_safety_analysis)

#endif  // PRIOQ_PLATFORM_THREAD_ANNOTATIONS_H_
