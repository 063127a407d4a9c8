/** Text and QR recognition; off in this program, so their buttons, keys and settings do not exist. */
export const recognize = false;
