/* The contract between the configuration store and its plug-in library: the key and value records,
   the result codes and the function table the library exports as "Forms_Config_Module_V1".
   Plain C so that any plug-in, whatever it is written in, can implement it. */
#ifndef TEAL_BASE_CONFIG_CONFIGMODULEAPI_H
#define TEAL_BASE_CONFIG_CONFIGMODULEAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the table's functions. */
#define FCFG_OK 0
#define FCFG_NOT_FOUND ((int32_t)0x82010000u) /* the key does not exist */
#define FCFG_END ((int32_t)0x02010000u)       /* no further child */

/* Scopes as they cross the interface (Volatile keys never do). */
#define FCFG_SCOPE_PERSONAL 0
#define FCFG_SCOPE_SHARED 1

/* Value types of key and value records. */
#define FCFG_TYPE_NONE 0
#define FCFG_TYPE_INT 1
#define FCFG_TYPE_TEXT 2
#define FCFG_TYPE_NODE 3 /* a key without value: only holds children */

/* Access bits of GetAccess. */
#define FCFG_ACCESS_WRITABLE 1
#define FCFG_ACCESS_EXISTS 2

/* The symbol name the loader looks up. */
#define FCFG_TABLE_SYMBOL "Forms_Config_Module_V1"

/* A key as the host passes it, and as Next fills it (then with the child's value). */
typedef struct FcfgKey
{
    int32_t scope;     /* FCFG_SCOPE_* */
    const char* path;  /* slash-separated, e.g. "Editor/Options/AutoValidate" */
    int32_t reserved;  /* unused */
    int32_t intValue;  /* default of an integer read; the child's integer after Next */
    char* textValue;   /* default of a text read, or null; the child's text after Next */
    int32_t valueType; /* FCFG_TYPE_NONE, FCFG_TYPE_INT or FCFG_TYPE_TEXT */
    uint8_t ownsPath;  /* left 0 by the plug-in in the records it fills */
} FcfgKey;

typedef struct FcfgValue
{
    int32_t type; /* FCFG_TYPE_* */
    union {
        int32_t i;
        char* s; /* allocated by the plug-in on Read, freed by FreeValue */
    } v;
} FcfgValue;

/* printf-style logging callback the host hands to Init. */
typedef int (*FcfgLogFn)(const char* format, ...);

typedef struct FormsConfigModuleV1
{
    int (*Init)(const char* options, FcfgLogFn log, void** outHandle);
    void* unused2; /* never called */
    int (*Write)(void* handle, const FcfgKey* key, const FcfgValue* value);
    int (*Delete)(void* handle, const FcfgKey* key);
    int (*Read)(void* handle, const FcfgKey* key, FcfgValue* out);
    int (*FreeValue)(void* handle, FcfgValue* value);
    int (*GetAccess)(void* handle, const FcfgKey* key, int32_t* outFlags);
    int (*CreateIterator)(void* handle, const FcfgKey* key, void** outIterator);
    int (*Next)(void* iterator, FcfgKey* outKey);
    int (*HasChildren)(void* iterator, uint8_t* outFlag);
    int (*GetChildIterator)(void* iterator, void** outIterator);
    int (*FreeKey)(void* handle, FcfgKey* key);
    int (*FreeIterator)(void* iterator);
} FormsConfigModuleV1;

/* One child of ReplaceChildren: a key name (no '/') and its value (FCFG_TYPE_INT or FCFG_TYPE_TEXT). */
typedef struct FcfgChild
{
    const char* name;
    FcfgValue value;
} FcfgChild;

/* The symbol of the optional second table; a plug-in without it is written key by key. */
#define FCFG_BATCH_SYMBOL "Forms_Config_Batch_V1"

typedef struct FormsConfigBatchV1
{
    /* Replaces every child of the key (made when it is missing) by the children given, as one
       change of the store that writes it once. FCFG_OK, or an error code with nothing changed. */
    int (*ReplaceChildren)(void* handle, const FcfgKey* key, const FcfgChild* children, int32_t count);
} FormsConfigBatchV1;

/* The symbol of the optional third table; a plug-in without it is not checked at start. */
#define FCFG_CHECK_SYMBOL "Forms_Config_Check_V1"

typedef struct FormsConfigCheckV1
{
    /* Reads every file the store keeps afresh: FCFG_OK when each can be read; else an error code,
       with the first fault (its file and place) written through the log function Init was given.
       A server calls it once as it starts, so that it never serves on settings it cannot read. */
    int (*CheckStore)(void* handle);
} FormsConfigCheckV1;

#ifdef __cplusplus
}
#endif

#endif
