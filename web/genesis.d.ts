// The suite's codecs for JavaScript: the declarations of genesis.mjs.

/** A decoded archive: its bytes, and the decoder's end position in the input. */
export interface Decoded {
  data: Uint8Array;
  end: number;
}

export interface CrackersModule {
  data: Uint8Array;
  loadLocation: number;
}

export interface NemesisArchive {
  offset: number;
  end: number;
  tiles: number;
}

export interface ArtLayout {
  /** The sheet's width in tiles (16 by default). */
  width?: number;
  /** Sprites of spriteWidth x spriteHeight tiles, each stored column by column (1 x 1). */
  spriteWidth?: number;
  spriteHeight?: number;
}

export interface DrawnArt {
  /** Colour indexes 0-15, one byte a pixel, row by row. */
  indexes: Uint8Array;
  width: number;
  height: number;
}

export interface DrawnMap {
  /** Palette entries, line x 16 + colour, one byte a pixel, row by row. */
  entries: Uint8Array;
  width: number;
  height: number;
  cells: number;
  /** Cells whose tile no art covers (drawn as colour 0). */
  missing: number;
  flipped: number;
}

export type Colour = [number, number, number];

export interface Picture {
  width: number;
  height: number;
  /** An indexed picture's indexes (one byte a pixel)... */
  indexes?: Uint8Array;
  /** ...or RGBA (four bytes a pixel), matched exactly against the palette. */
  rgba?: Uint8Array;
  palette?: Colour[];
  spriteWidth?: number;
  spriteHeight?: number;
  /** The tile count the picture records (-1 for none). */
  tileCount?: number;
}

export type Format = 'kozinski' | 'kozinskiModuled' | 'enigma' | 'nemesis' | 'crackers';

export interface PutBack {
  image: Uint8Array;
  /** The bytes the old archive used, and the new archive's size. */
  slot: number;
  size: number;
  /** -1 when the image has no console header. */
  oldChecksum: number;
  newChecksum: number;
}

/** Every function throws an Error whose message is the text the programs print. */
export interface Genesis {
  readonly version: string;
  decodeKozinski(input: Uint8Array, offset?: number): Decoded;
  decodeKozinskiModuled(input: Uint8Array, offset?: number): Decoded;
  /** Words big-endian, as in files. */
  decodeEnigma(input: Uint8Array, offset?: number): Decoded;
  decodeNemesis(input: Uint8Array, offset?: number): Decoded;
  decodeCrackers(input: Uint8Array, offset?: number): { modules: CrackersModule[]; end: number };
  encodeKozinski(data: Uint8Array): Uint8Array;
  encodeKozinskiModuled(data: Uint8Array): Uint8Array;
  encodeEnigma(words: Uint8Array): Uint8Array;
  encodeNemesis(tiles: Uint8Array): Uint8Array;
  encodeCrackers(modules: Array<CrackersModule | Uint8Array>): Uint8Array;
  findNemesisArchives(image: Uint8Array): NemesisArchive[];
  drawArt(tiles: Uint8Array, layout?: ArtLayout): DrawnArt;
  drawMap(map: Uint8Array, widthCells: number, tiles: Uint8Array,
          options?: { firstTile?: number }): DrawnMap;
  pictureToTiles(picture: Picture): Uint8Array;
  readPalette(name: string, bytes: Uint8Array): { colours: Colour[]; reduced: number };
  writePalette(name: string, colours: Colour[]): Uint8Array;
  putBack(image: Uint8Array, offset: number, format: Format, data: Uint8Array): PutBack;
}

/** Loads the module. */
export default function createGenesis(): Promise<Genesis>;
