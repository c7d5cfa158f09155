/* The few entry points of the ONNX Runtime C API that the engine layer calls.
 *
 * The runtime ships as a bare shared object, so this declares only what we
 * use. OrtApi is a table of function pointers whose order is fixed by the
 * runtime's ABI; slots we never call are left as opaque padding, and every
 * slot we do call is pinned to its index by a static_assert below. */
#ifndef NORLET_RECOGNITION_ORT_ORT_API_H
#define NORLET_RECOGNITION_ORT_ORT_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// These types are left incomplete: code can hold and pass pointers to them but not look inside or
// create them by value. Being distinct types, they let the compiler reject a handle passed to the
// wrong function.
typedef struct OrtEnv OrtEnv;
typedef struct OrtStatus OrtStatus;
typedef struct OrtSession OrtSession;
typedef struct OrtSessionOptions OrtSessionOptions;
typedef struct OrtRunOptions OrtRunOptions;
typedef struct OrtValue OrtValue;
typedef struct OrtMemoryInfo OrtMemoryInfo;
typedef struct OrtTypeInfo OrtTypeInfo;
typedef struct OrtTensorTypeAndShapeInfo OrtTensorTypeAndShapeInfo;
typedef struct OrtAllocator OrtAllocator;
typedef struct OrtArenaCfg OrtArenaCfg;

// The numbers cross the ABI, so in this and the following enums the values must stay equal to the
// runtime's own.
typedef enum OrtLoggingLevel {
  ORT_LOGGING_LEVEL_VERBOSE = 0,
  ORT_LOGGING_LEVEL_INFO = 1,
  ORT_LOGGING_LEVEL_WARNING = 2,
  ORT_LOGGING_LEVEL_ERROR = 3,
  ORT_LOGGING_LEVEL_FATAL = 4
} OrtLoggingLevel;

// Only some of the runtime's codes are named here, so GetErrorCode can return a value without an
// enumerator. Calls report success by returning a null OrtStatus pointer, not a status holding
// ORT_OK.
typedef enum OrtErrorCode {
  ORT_OK = 0,
  ORT_FAIL = 1,
  ORT_INVALID_ARGUMENT = 2
} OrtErrorCode;

// Float is the only real element type named. A model with another type still yields its own
// number, so test for equality with FLOAT rather than for inequality with UNDEFINED.
typedef enum ONNXTensorElementDataType {
  ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED = 0,
  ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT = 1
} ONNXTensorElementDataType;

typedef enum OrtAllocatorType {
  OrtInvalidAllocator = -1,
  OrtDeviceAllocator = 0,
  OrtArenaAllocator = 1
} OrtAllocatorType;

typedef enum OrtMemType {
  OrtMemTypeCPUInput = -2,
  OrtMemTypeCPUOutput = -1,
  OrtMemTypeDefault = 0
} OrtMemType;

// The levels are cumulative, each including the ones below it; the jump to 99 is part of the ABI.
typedef enum GraphOptimizationLevel {
  ORT_DISABLE_ALL = 0,
  ORT_ENABLE_BASIC = 1,
  ORT_ENABLE_EXTENDED = 2,
  ORT_ENABLE_ALL = 99
} GraphOptimizationLevel;

// Sequential runs one graph node at a time; parallel may run independent branches at once, using
// the inter-op threads.
typedef enum ExecutionMode {
  ORT_SEQUENTIAL = 0,
  ORT_PARALLEL = 1
} ExecutionMode;

// Both ends are inclusive: (4, 7) declares unused_4_7 with 4 pointers, and (32, 32) declares a
// single one. Putting the range in the name keeps the members unique.
#define NORLET_ORT_SLOT(first, last) void* unused_##first##_##last[(last) - (first) + 1]

// Functions returning OrtStatus* give null on success; anything else must be handed to
// ReleaseStatus. To call a slot now inside padding, split the range around it: for slot 15, (14,
// 16) becomes (14, 14), the new pointer, then (16, 16), plus a pin below. The runtime's table may
// go on past the last member, so use it only through the pointer from GetApi and never copy it by
// value.
typedef struct OrtApi {
  OrtStatus* (*CreateStatus)(OrtErrorCode code, const char* msg);                       /* 0 */
  OrtErrorCode (*GetErrorCode)(const OrtStatus* status);                                 /* 1 */
  // The text belongs to the status, so copy it before calling ReleaseStatus.
  const char* (*GetErrorMessage)(const OrtStatus* status);                               /* 2 */
  OrtStatus* (*CreateEnv)(OrtLoggingLevel level, const char* log_id, OrtEnv** out);      /* 3 */
  NORLET_ORT_SLOT(4, 7);
  OrtStatus* (*CreateSessionFromArray)(const OrtEnv* env, const void* model_data,        /* 8 */
                                       size_t model_data_length,
                                       const OrtSessionOptions* options, OrtSession** out);
  // The names and values are parallel arrays. An output entry that is null on entry is allocated
  // by the runtime and then has to be released with ReleaseValue. One session may be run from
  // several threads at once.
  OrtStatus* (*Run)(OrtSession* session, const OrtRunOptions* run_options,               /* 9 */
                    const char* const* input_names, const OrtValue* const* inputs,
                    size_t input_len, const char* const* output_names,
                    size_t output_names_len, OrtValue** outputs);
  OrtStatus* (*CreateSessionOptions)(OrtSessionOptions** options);                       /* 10 */
  NORLET_ORT_SLOT(11, 12);
  OrtStatus* (*SetSessionExecutionMode)(OrtSessionOptions* options, ExecutionMode mode); /* 13 */
  NORLET_ORT_SLOT(14, 16);
  // Memory patterns plan allocations ahead from earlier runs with the same input shapes, so they
  // help little when shapes keep changing.
  OrtStatus* (*DisableMemPattern)(OrtSessionOptions* options);                           /* 17 */
  OrtStatus* (*EnableCpuMemArena)(OrtSessionOptions* options);                           /* 18 */
  // Without the arena, memory is returned after use instead of being kept for later runs, trading
  // speed for a smaller footprint.
  OrtStatus* (*DisableCpuMemArena)(OrtSessionOptions* options);                          /* 19 */
  NORLET_ORT_SLOT(20, 22);
  OrtStatus* (*SetSessionGraphOptimizationLevel)(OrtSessionOptions* options,             /* 23 */
                                                 GraphOptimizationLevel level);
  // Threads sharing the work inside one node. The calling thread counts as one of them, so 1
  // creates no extra threads; 0 leaves the number to the runtime.
  OrtStatus* (*SetIntraOpNumThreads)(OrtSessionOptions* options, int threads);           /* 24 */
  // Has an effect only with ORT_PARALLEL.
  OrtStatus* (*SetInterOpNumThreads)(OrtSessionOptions* options, int threads);           /* 25 */
  NORLET_ORT_SLOT(26, 29);
  OrtStatus* (*SessionGetInputCount)(const OrtSession* session, size_t* out);            /* 30 */
  OrtStatus* (*SessionGetOutputCount)(const OrtSession* session, size_t* out);           /* 31 */
  NORLET_ORT_SLOT(32, 32);
  // The returned info is owned by the caller and goes back through ReleaseTypeInfo.
  OrtStatus* (*SessionGetInputTypeInfo)(const OrtSession* session, size_t index,         /* 33 */
                                        OrtTypeInfo** out);
  OrtStatus* (*SessionGetOutputTypeInfo)(const OrtSession* session, size_t index,        /* 34 */
                                         OrtTypeInfo** out);
  NORLET_ORT_SLOT(35, 35);
  // The name is allocated with the given allocator and must be freed through AllocatorFree with
  // that same allocator.
  OrtStatus* (*SessionGetInputName)(const OrtSession* session, size_t index,             /* 36 */
                                    OrtAllocator* allocator, char** value);
  OrtStatus* (*SessionGetOutputName)(const OrtSession* session, size_t index,            /* 37 */
                                     OrtAllocator* allocator, char** value);
  NORLET_ORT_SLOT(38, 48);
  // Wraps the caller's buffer without copying it, so the buffer must outlive the value. data_len
  // counts bytes, not elements: a float tensor of shape {2, 3} needs 24.
  OrtStatus* (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* data,    /* 49 */
                                               size_t data_len, const int64_t* shape,
                                               size_t shape_len,
                                               ONNXTensorElementDataType type,
                                               OrtValue** out);
  NORLET_ORT_SLOT(50, 50);
  // Points into the value's own storage and is valid only until the value is released.
  OrtStatus* (*GetTensorMutableData)(OrtValue* value, void** out);                       /* 51 */
  NORLET_ORT_SLOT(52, 54);
  // The result is a borrowed part of type_info: do not release it, and do not use it after
  // ReleaseTypeInfo. It is null when the type is not a tensor.
  OrtStatus* (*CastTypeInfoToTensorInfo)(const OrtTypeInfo* type_info,                   /* 55 */
                                         const OrtTensorTypeAndShapeInfo** out);
  NORLET_ORT_SLOT(56, 59);
  OrtStatus* (*GetTensorElementType)(const OrtTensorTypeAndShapeInfo* info,              /* 60 */
                                     ONNXTensorElementDataType* out);
  // Call this first to size the array that GetDimensions fills.
  OrtStatus* (*GetDimensionsCount)(const OrtTensorTypeAndShapeInfo* info, size_t* out);  /* 61 */
  // Dimensions are signed because a model's declared shape can have sizes that are not fixed,
  // reported as -1. Check for that before converting to an unsigned type.
  OrtStatus* (*GetDimensions)(const OrtTensorTypeAndShapeInfo* info, int64_t* dims,      /* 62 */
                              size_t dims_length);
  NORLET_ORT_SLOT(63, 64);
  // Unlike the info from CastTypeInfoToTensorInfo, this one is owned by the caller and needs
  // ReleaseTensorTypeAndShapeInfo.
  OrtStatus* (*GetTensorTypeAndShape)(const OrtValue* value,                             /* 65 */
                                      OrtTensorTypeAndShapeInfo** out);
  NORLET_ORT_SLOT(66, 68);
  OrtStatus* (*CreateCpuMemoryInfo)(OrtAllocatorType type, OrtMemType mem_type,          /* 69 */
                                    OrtMemoryInfo** out);
  NORLET_ORT_SLOT(70, 75);
  OrtStatus* (*AllocatorFree)(OrtAllocator* allocator, void* p);                         /* 76 */
  NORLET_ORT_SLOT(77, 77);
  // The default allocator belongs to the runtime and must not be released.
  OrtStatus* (*GetAllocatorWithDefaultOptions)(OrtAllocator** out);                      /* 78 */
  NORLET_ORT_SLOT(79, 91);
  // Sessions depend on the environment, so release them first.
  void (*ReleaseEnv)(OrtEnv* env);                                                       /* 92 */
  void (*ReleaseStatus)(OrtStatus* status);                                              /* 93 */
  void (*ReleaseMemoryInfo)(OrtMemoryInfo* info);                                        /* 94 */
  void (*ReleaseSession)(OrtSession* session);                                           /* 95 */
  void (*ReleaseValue)(OrtValue* value);                                                 /* 96 */
  NORLET_ORT_SLOT(97, 97);
  void (*ReleaseTypeInfo)(OrtTypeInfo* info);                                            /* 98 */
  void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo* info);                /* 99 */
  void (*ReleaseSessionOptions)(OrtSessionOptions* options);                             /* 100 */
  NORLET_ORT_SLOT(101, 129);
  OrtStatus* (*AddSessionConfigEntry)(OrtSessionOptions* options, const char* key,       /* 130 */
                                      const char* value);
  NORLET_ORT_SLOT(131, 143);
  // Registers an allocator that sessions of this environment can share; a session uses it only if
  // its options ask for environment allocators.
  OrtStatus* (*CreateAndRegisterAllocator)(OrtEnv* env, const OrtMemoryInfo* info,       /* 144 */
                                           const OrtArenaCfg* arena_cfg);
  NORLET_ORT_SLOT(145, 155);
  OrtStatus* (*CreateArenaCfg)(size_t max_mem, int arena_extend_strategy,                /* 156 */
                               int initial_chunk_size_bytes, int max_dead_bytes_per_chunk,
                               OrtArenaCfg** out);
  void (*ReleaseArenaCfg)(OrtArenaCfg* cfg);                                             /* 157 */
} OrtApi;

#undef NORLET_ORT_SLOT

// The entry to the runtime: GetApi returns the function table for the requested API version, or
// null if the library does not support that version, so the result must be checked.
typedef struct OrtApiBase {
  const OrtApi* (*GetApi)(uint32_t version);
  const char* (*GetVersionString)(void);
} OrtApiBase;

// Type of the one function that has to be found by name in the shared object; all other calls go
// through the tables it leads to.
typedef const OrtApiBase* (*OrtGetApiBaseFn)(void);

#ifdef __cplusplus
}  // extern "C"

// Compares a member's byte offset with its index times the pointer size: with 8-byte pointers, Run
// must be at 72. A padding range one slot short, such as (4, 6) for (4, 7), would put
// CreateSessionFromArray at 56 instead of 64 and stop the build. The check runs only when compiled
// as C++.
#define NORLET_ORT_PIN(name, index) \
  static_assert(offsetof(OrtApi, name) == (index) * sizeof(void*), #name " is not at its ABI slot")
// Every named slot has a pin. A pin proves the position matches the number written here, not that
// the number or the signature agrees with the runtime, so take both from its header when adding
// one.
NORLET_ORT_PIN(CreateStatus, 0);
NORLET_ORT_PIN(GetErrorCode, 1);
NORLET_ORT_PIN(GetErrorMessage, 2);
NORLET_ORT_PIN(CreateEnv, 3);
NORLET_ORT_PIN(CreateSessionFromArray, 8);
NORLET_ORT_PIN(Run, 9);
NORLET_ORT_PIN(CreateSessionOptions, 10);
NORLET_ORT_PIN(SetSessionExecutionMode, 13);
NORLET_ORT_PIN(DisableMemPattern, 17);
NORLET_ORT_PIN(EnableCpuMemArena, 18);
NORLET_ORT_PIN(DisableCpuMemArena, 19);
NORLET_ORT_PIN(SetSessionGraphOptimizationLevel, 23);
NORLET_ORT_PIN(SetIntraOpNumThreads, 24);
NORLET_ORT_PIN(SetInterOpNumThreads, 25);
NORLET_ORT_PIN(SessionGetInputCount, 30);
NORLET_ORT_PIN(SessionGetOutputCount, 31);
NORLET_ORT_PIN(SessionGetInputTypeInfo, 33);
NORLET_ORT_PIN(SessionGetOutputTypeInfo, 34);
NORLET_ORT_PIN(SessionGetInputName, 36);
NORLET_ORT_PIN(SessionGetOutputName, 37);
NORLET_ORT_PIN(CreateTensorWithDataAsOrtValue, 49);
NORLET_ORT_PIN(GetTensorMutableData, 51);
NORLET_ORT_PIN(CastTypeInfoToTensorInfo, 55);
NORLET_ORT_PIN(GetTensorElementType, 60);
NORLET_ORT_PIN(GetDimensionsCount, 61);
NORLET_ORT_PIN(GetDimensions, 62);
NORLET_ORT_PIN(GetTensorTypeAndShape, 65);
NORLET_ORT_PIN(CreateCpuMemoryInfo, 69);
NORLET_ORT_PIN(AllocatorFree, 76);
NORLET_ORT_PIN(GetAllocatorWithDefaultOptions, 78);
NORLET_ORT_PIN(ReleaseEnv, 92);
NORLET_ORT_PIN(ReleaseStatus, 93);
NORLET_ORT_PIN(ReleaseMemoryInfo, 94);
NORLET_ORT_PIN(ReleaseSession, 95);
NORLET_ORT_PIN(ReleaseValue, 96);
NORLET_ORT_PIN(ReleaseTypeInfo, 98);
NORLET_ORT_PIN(ReleaseTensorTypeAndShapeInfo, 99);
NORLET_ORT_PIN(ReleaseSessionOptions, 100);
NORLET_ORT_PIN(AddSessionConfigEntry, 130);
NORLET_ORT_PIN(CreateAndRegisterAllocator, 144);
NORLET_ORT_PIN(CreateArenaCfg, 156);
// As the last member, this also confirms that all the padding before it adds up.
NORLET_ORT_PIN(ReleaseArenaCfg, 157);
#undef NORLET_ORT_PIN
#endif

#endif
