// Runs the codecs off the page's thread: each message names a function of the module and its
// arguments; the answer is its result, or the message of the Error it threw.
import createGenesis from './genesis.mjs';

const ready = createGenesis();

self.onmessage = async ({ data: { id, method, args } }) => {
  try {
    const genesis = await ready;
    self.postMessage({ id, result: genesis[method](...args) });
  } catch (error) {
    self.postMessage({ id, error: error.message });
  }
};
