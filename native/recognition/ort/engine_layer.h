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
  /* Nonzero: the threads serve separate runs of mnn_engine_run_each, one
   * thread each, instead of sharing every run. */
  int32_t runs_side_by_side;
} MnnEngineConfig;

enum {
  MNN_ENGINE_OK = 0,
  MNN_ENGINE_NULL_ARGUMENT = 1,
  MNN_ENGINE_OUT_OF_MEMORY = 2,
  MNN_ENGINE_FAILED = 3,
  MNN_ENGINE_UNSUPPORTED = 4
};

#define MNN_ENGINE_MAX_DIMS 8

MnnEngine* mnn_engine_create(const void* model, size_t length, const MnnEngineConfig* config);
void mnn_engine_destroy(MnnEngine* engine);
int32_t mnn_engine_run(MnnEngine* engine, const float* input, const uint64_t* input_shape, size_t input_rank,
                       float** output, size_t* output_count, uint64_t* output_shape, size_t* output_rank);
/* Runs the model once for each of `count` inputs, all under the same two
 * locks as one run: up to the thread count of them at once on an engine
 * created with runs side by side, else one after another. Input k is
 * inputs[k] shaped input_shapes[k] (rank input_ranks[k]); on success
 * outputs[k] receives its array (free each with mnn_engine_free_buffer),
 * output_counts[k] and output_ranks[k] its size and rank, and
 * output_shapes[k * MNN_ENGINE_MAX_DIMS] onwards its shape. On failure no
 * output is handed back and the code is that of the first input that failed. */
int32_t mnn_engine_run_each(MnnEngine* engine, size_t count, const float* const* inputs,
                            const uint64_t* const* input_shapes, const size_t* input_ranks, float** outputs,
                            size_t* output_counts, uint64_t* output_shapes, size_t* output_ranks);
void mnn_engine_free_buffer(float* buffer);
int32_t mnn_engine_get_input_shape(MnnEngine* engine, uint64_t* dims, size_t* rank);
int32_t mnn_engine_get_output_shape(MnnEngine* engine, uint64_t* dims, size_t* rank);
const char* mnn_engine_last_error(MnnEngine* engine);

#ifdef __cplusplus
}
#endif

#endif
