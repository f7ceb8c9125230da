/** The application logo, at the fixed address the document, the frame and the login card share. */
export const LOGO_URL = "/assets/logo-CiXoWrEL.png";
