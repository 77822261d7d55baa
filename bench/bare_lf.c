/* The bare limit of counting line ends in one file on this machine: the file
 * cut into N contiguous parts, each read with pread into a buffer of its own
 * thread and its LF bytes counted with vector compares. Nothing else is
 * done, so no counter of line ends can go faster on N threads.
 *
 *   bare_lf FILE N     prints the number of LF bytes
 *
 * Built by bench/engine.sh with the processor's own vector instructions. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBlock = 256 * 1024, kMaxThreads = 256 };

typedef uint8_t bytes32 __attribute__((vector_size(32)));

struct part {
  int fd;
  off_t begin, end;
  uint64_t lf;
};

static uint64_t count_lf(const uint8_t* p, size_t n) {
  uint64_t lf = 0;
  size_t i = 0;
  const bytes32 nl = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                      '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};
  /* Up to 255 rounds of 0/-1 bytes sum into one vector before it is emptied. */
  while (i + 32 <= n) {
    bytes32 sum = {0};
    for (int round = 0; round < 255 && i + 32 <= n; ++round, i += 32) {
      bytes32 v;
      memcpy(&v, p + i, 32);
      sum -= (bytes32)(v == nl);
    }
    for (int k = 0; k < 32; ++k) lf += sum[k];
  }
  for (; i < n; ++i) lf += p[i] == '\n';
  return lf;
}

static void* count_part(void* arg) {
  struct part* part = arg;
  uint8_t* buffer = malloc(kBlock);
  if (buffer == NULL) exit(1);
  for (off_t at = part->begin; at < part->end;) {
    size_t want = (size_t)(part->end - at) < kBlock ? (size_t)(part->end - at) : kBlock;
    ssize_t got = pread(part->fd, buffer, want, at);
    if (got <= 0) break;
    part->lf += count_lf(buffer, (size_t)got);
    at += got;
  }
  free(buffer);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: bare_lf FILE N\n");
    return 2;
  }
  int threads = atoi(argv[2]);
  if (threads < 1 || threads > kMaxThreads) threads = 1;
  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(argv[1]);
    return 1;
  }
  struct part parts[kMaxThreads];
  pthread_t ids[kMaxThreads];
  const off_t step = st.st_size / threads;
  for (int t = 0; t < threads; ++t) {
    parts[t] = (struct part){fd, step * t, t + 1 == threads ? st.st_size : step * (t + 1), 0};
  }
  /* The first part on this thread, as a counter with N jobs would. */
  for (int t = 1; t < threads; ++t) pthread_create(&ids[t], NULL, count_part, &parts[t]);
  count_part(&parts[0]);
  uint64_t lf = parts[0].lf;
  for (int t = 1; t < threads; ++t) {
    pthread_join(ids[t], NULL);
    lf += parts[t].lf;
  }
  printf("%llu\n", (unsigned long long)lf);
  return 0;
}
