#pragma once
/* The preload a program under test passes on to its readers (reader_env_preload.c). */
#define READER_PRELOAD_ENV "VELMO_TEST_READER_PRELOAD"
