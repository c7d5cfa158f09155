/* Flat engine interface over opaque handles: one loaded model per handle,
 * integer result codes, output arrays handed back by the caller. */
#ifndef NORLET_RECOGNITION_ORT_ENGINE_LAYER_H
#define NORLET_RECOGNITION_ORT_ENGINE_LAYER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MnnEngine MnnEngine;

typedef struct MnnEngineConfig {
  int32_t thread_count; /* 0 or less means 4 */
  int32_t precision;    /* 1 low, 2 high, anything else normal */
  int32_t backend;      /* forward type, 0 = CPU */
  /* Nonzero: the threads serve separate runs of mnn_engine_run_stream, one
   * thread each, instead of sharing every run. */
  int32_t runs_side_by_side;
  /* Nonzero: idle threads spin while a run lasts instead of sleeping, and
   * stop spinning when it returns. */
  int32_t spin_within_runs;
} MnnEngineConfig;

enum {
  MNN_ENGINE_OK = 0,
  MNN_ENGINE_NULL_ARGUMENT = 1,
  MNN_ENGINE_OUT_OF_MEMORY = 2,
  MNN_ENGINE_FAILED = 3,
  MNN_ENGINE_UNSUPPORTED = 4,
  MNN_ENGINE_STOPPED = 5 /* a callback of mnn_engine_run_stream stopped the runs */
};

#define MNN_ENGINE_MAX_DIMS 8

MnnEngine* mnn_engine_create(const void* model, size_t length, const MnnEngineConfig* config);
void mnn_engine_destroy(MnnEngine* engine);
int32_t mnn_engine_run(MnnEngine* engine, const float* input, const uint64_t* input_shape, size_t input_rank,
                       float** output, size_t* output_count, uint64_t* output_shape, size_t* output_rank);
/* Input k of a streamed run, asked for on the thread that will run it;
 * `worker` (below mnn_engine_worker_count) names that thread, so a caller can
 * keep one scratch tensor per worker. The data and shape stay the caller's
 * and must last until input k's output call returns. Nonzero stops the runs. */
typedef int32_t (*MnnEngineInputFn)(void* context, size_t k, size_t worker, const float** input,
                                    const uint64_t** input_shape, size_t* input_rank);
/* Output k, lent for the length of the call on the thread that ran it.
 * Nonzero stops the runs. */
typedef int32_t (*MnnEngineOutputFn)(void* context, size_t k, size_t worker, const float* output, size_t output_count,
                                     const uint64_t* output_shape, size_t output_rank);
/* Runs the model once for each of inputs 0..count-1, all under the same two
 * locks as one run: up to the thread count of them at once on an engine
 * created with runs side by side, else one after another. Each input is made
 * and each output read by the thread that runs it, so no output is copied and
 * no thread waits for the others between runs. After a failure no further
 * input is started; the result is that of the first input that failed:
 * MNN_ENGINE_STOPPED when a callback stopped there. */
int32_t mnn_engine_run_stream(MnnEngine* engine, size_t count, MnnEngineInputFn input_fn, MnnEngineOutputFn output_fn,
                              void* context);
/* How many threads an engine's runs of one call spread over (1 or more). */
size_t mnn_engine_worker_count(MnnEngine* engine);
void mnn_engine_free_buffer(float* buffer);
int32_t mnn_engine_get_input_shape(MnnEngine* engine, uint64_t* dims, size_t* rank);
int32_t mnn_engine_get_output_shape(MnnEngine* engine, uint64_t* dims, size_t* rank);
const char* mnn_engine_last_error(MnnEngine* engine);

#ifdef __cplusplus
}
#endif

#endif
