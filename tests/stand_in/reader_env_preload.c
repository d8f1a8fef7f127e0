/* Preloaded into a program under test (velmo-csv), so that the readers it starts carry
   the exploit: a reader gets a fixed environment, so the exploit cannot come through the
   program's own. Every reader this program spawns gets LD_PRELOAD set to
   READER_PRELOAD_ENV's value and the exploit's settings (EXPLOIT_*_ENV) of this
   program's environment. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>

#include "exploit_preload.h"
#include "reader_env_preload.h"

extern char** environ;

typedef int (*spawn_function)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*,
                              char* const[], char* const[]);

static int is_reader(const char* path) {
    const char* base = strrchr(path, '/');
    return strcmp(base != NULL ? base + 1 : path, "velmo-reader") == 0;
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    spawn_function real = (spawn_function)dlsym(RTLD_NEXT, "posix_spawn");
    const char* preload = getenv(READER_PRELOAD_ENV);
    if (!is_reader(path) || preload == NULL) return real(pid, path, actions, attributes, argv, envp);

    size_t given = 0, own = 0;
    while (envp[given] != NULL) ++given;
    while (environ[own] != NULL) ++own;
    char** with_exploit = calloc(given + own + 2, sizeof(char*));
    if (with_exploit == NULL) return real(pid, path, actions, attributes, argv, envp);
    size_t n = 0;
    for (size_t i = 0; i < given; ++i) with_exploit[n++] = envp[i];
    static char line[4096] = "LD_PRELOAD=";
    strncpy(line + 11, preload, sizeof line - 12);
    with_exploit[n++] = line;
    for (size_t i = 0; i < own; ++i)
        if (strncmp(environ[i], EXPLOIT_MODE_ENV, strlen(EXPLOIT_MODE_ENV)) == 0) with_exploit[n++] = environ[i];
    with_exploit[n] = NULL;
    const int spawned = real(pid, path, actions, attributes, argv, with_exploit);
    free(with_exploit);
    return spawned;
}
