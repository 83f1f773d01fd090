// Pictures decoded on a few worker threads. A job is submitted with the file's full path and
// the layout to make its pixels in; whoever needs the pixels takes them, waiting while a worker
// decodes them, or decoding them on the spot when no worker has begun. Textures whose decode is
// deferred and the texture cache's decoding ahead both go through here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nodes/Texture2D.h"

namespace pn {

struct DecodeJob;

namespace decodepool {

// Called on the worker once the job is decoded (not when the taker decoded it itself).
using Finished = std::function<void(const std::shared_ptr<DecodeJob>&)>;

// Queues the decoding of a picture file.
std::shared_ptr<DecodeJob> submit(const std::string& fullPath, PixelLayout layout,
                                  Finished finished = {});
// The job's pixels, moved out: waits while a worker decodes them, decodes them here when it was
// still queued. False with the reason in out.error when the file cannot be read or decoded.
// Once per job.
bool take(const std::shared_ptr<DecodeJob>& job, Texture2D::Decoded& out);
// The layout the job makes its pixels in.
PixelLayout layoutOf(const DecodeJob& job);
// Whether a worker has finished the job and has pixels (not to be called from a Finished).
bool decoded(const std::shared_ptr<DecodeJob>& job);
// Whether a worker has finished the job, with pixels or with the reason it could not (taking
// it then does not wait).
bool ended(const std::shared_ptr<DecodeJob>& job);
// Frees a picture's pixels on a worker when they are large and workers are running, so that
// letting a texture go does not hold up the frame; smaller ones are freed at once.
void release(std::vector<uint8_t>&& pixels);
// The jobs queued or being decoded now.
int busy();
// Drops a job: one not yet begun leaves the queue, one that is running finishes and is thrown
// away with its last reference, and the pixels of one decoded already are freed (see release).
void cancel(const std::shared_ptr<DecodeJob>& job);
// Starts the workers now rather than at the first submit (thread creation is not free).
void start();
// The number of worker threads (a bound that suits two cores as well as many).
int workerCount();

}  // namespace decodepool

}  // namespace pn
