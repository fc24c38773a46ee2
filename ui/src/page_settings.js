// The page's fixed settings: the passwords a new server gets when its field is left empty,
// and the keys the page keeps its preferences under in local storage.

// Given to a new Palworld or ARK server whose password field is left empty; never shown.
export const DEFAULT_ADMIN_PASSWORD = 'TrivonKalex590';
export const DEFAULT_ARK_RCON_PASSWORD = 'MervaxQuil847';

export const STORAGE_SHOW_CMD = 'zelvin_show_cmd';
export const STORAGE_GLOBAL_ADDRESSES = 'zelvin_global_addresses';
export const STORAGE_USERNAME = 'zelvin_username';
